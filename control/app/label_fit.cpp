/*
 * Starts from the inherited font on each call, then shrinks it until the wrapped text fits.
 */
#include "app/label_fit.h"

#include <QLabel>

#include <algorithm>

void FitTextInLabel(QLabel* label) {
    label->setFont(QFont()); // back to the inherited font
    QFont font = label->font();
    const int width = label->width();
    while (label->heightForWidth(width) > label->height() &&
           font.pointSizeF() > kSmallestFittedPointSize) {
        // From 6.3 points the step gives 6.0, not 5.8.
        font.setPointSizeF(std::max(kSmallestFittedPointSize, font.pointSizeF() - 0.5));
        label->setFont(font);
    }
}
