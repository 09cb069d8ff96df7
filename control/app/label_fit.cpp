#include "app/label_fit.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QString>

#include <algorithm>
#include <climits>

void FitTextInLabel(QLabel* label) {
    label->setFont(QFont()); // back to the inherited font
    QFont font = label->font();
    const int width = label->width();
    while (label->heightForWidth(width) > label->height() &&
           font.pointSizeF() > kSmallestFittedPointSize) {
        font.setPointSizeF(std::max(kSmallestFittedPointSize, font.pointSizeF() - 0.5));
        label->setFont(font);
    }
}

namespace {
// Room a button leaves around its text.
constexpr int kButtonMarginX = 8;
constexpr int kButtonMarginY = 2;
} // namespace

void FitTextInButton(QAbstractButton* button, const QString& text) {
    button->setFont(QFont());
    QFont font = button->font();
    const int width = button->width() - kButtonMarginX;
    const int height = button->height() - kButtonMarginY;
    QString shown = text;
    for (;;) {
        const QFontMetrics fm(font);
        shown = text;
        bool fits = fm.horizontalAdvance(text) <= width && fm.height() <= height;
        if (!fits && fm.height() + fm.lineSpacing() <= height) {
            int narrowest = INT_MAX;
            for (int i = text.indexOf(' '); i >= 0; i = text.indexOf(' ', i + 1)) {
                const int wider = std::max(fm.horizontalAdvance(text.left(i)),
                                           fm.horizontalAdvance(text.mid(i + 1)));
                if (wider < narrowest) {
                    narrowest = wider;
                    shown = text.left(i) + '\n' + text.mid(i + 1);
                }
            }
            fits = narrowest <= width;
        }
        if (fits || font.pointSizeF() <= kSmallestFittedPointSize)
            break;
        font.setPointSizeF(std::max(kSmallestFittedPointSize, font.pointSizeF() - 0.5));
    }
    button->setFont(font);
    button->setText(shown);
    button->setToolTip(text);
}
