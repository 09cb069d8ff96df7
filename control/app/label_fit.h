// Labels whose text must show whole inside their fixed rectangle, whatever language file and
// whatever system font fill them.
#pragma once

class QLabel;

// The smallest font a fitted label is given, in points.
inline constexpr double kSmallestFittedPointSize = 6.0;

// Gives the label the font it inherits or, when its word-wrapped text would not fit its
// rectangle in that font, the largest smaller one (half-point steps, not below
// kSmallestFittedPointSize) in which it does.
void FitTextInLabel(QLabel* label);
