/*
 * Paints one centred circle in a brush colour that can be changed, repainting only on a real
 * change.
 */
#include "app/shape.h"

#include <QPainter>

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetBrushColor(const QColor& c) {
    if (brush_ == c)
        return;
    brush_ = c;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(60, 60, 60), 1));
    g.setBrush(brush_);
    // Leaves a margin for the outline: a 20 x 16 widget gives a diameter of 14.
    const int d = std::min(width(), height()) - 2;
    g.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
}
