// Labels whose text must show whole inside their fixed rectangle, whatever language file and
// whatever system font fill them.
#pragma once

class QAbstractButton;
class QLabel;
class QString;

// The smallest font a fitted label is given, in points.
inline constexpr double kSmallestFittedPointSize = 6.0;

// Gives the label the font it inherits or, when its word-wrapped text would not fit its
// rectangle in that font, the largest smaller one (half-point steps, not below
// kSmallestFittedPointSize) in which it does.
void FitTextInLabel(QLabel* label);

// Gives the button the font it inherits and the text on one line or, when that line is wider
// than the button, on two lines broken at the blank that leaves the wider line narrowest;
// while that still does not fit, the font is made smaller (half-point steps, not below
// kSmallestFittedPointSize). The whole text is the button's tooltip.
void FitTextInButton(QAbstractButton* button, const QString& text);
