/*
 * Draws each pictogram with pen and brush on a 16 by 16 grid and wraps it in a QIcon.
 * `symbol_icon` prepares one pixmap for normal and one for doubled pixel density and scales the
 * painter, so `draw` works in grid units whatever size is asked for.
 */
#include "frontend/desktop/symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace bb::desktop {
namespace {

// Every symbol is drawn on a 16 by 16 grid and scaled.
void draw(QPainter& painter, Symbol symbol, const QColor& color) {
  QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  switch (symbol) {
    case Symbol::pin:
    case Symbol::pin_fill: {
      QPainterPath head;
      head.moveTo(5.5, 2);
      head.lineTo(10.5, 2);
      head.lineTo(10, 7);
      head.lineTo(12.5, 9.5);
      head.lineTo(3.5, 9.5);
      head.lineTo(6, 7);
      head.closeSubpath();
      // The two pins differ only in this brush, which must be set before the head is drawn.
      if (symbol == Symbol::pin_fill) painter.setBrush(color);
      painter.drawPath(head);
      painter.drawLine(QPointF(8, 9.5), QPointF(8, 14.5));
      break;
    }
    case Symbol::globe: {
      painter.drawEllipse(QPointF(8, 8), 6, 6);
      painter.drawEllipse(QPointF(8, 8), 2.6, 6);
      painter.drawLine(QPointF(2, 8), QPointF(14, 8));
      painter.drawLine(QPointF(3, 4.8), QPointF(13, 4.8));
      painter.drawLine(QPointF(3, 11.2), QPointF(13, 11.2));
      break;
    }
    case Symbol::branch: {
      painter.drawLine(QPointF(4.5, 2.5), QPointF(4.5, 13.5));
      QPainterPath curve;
      curve.moveTo(4.5, 10);
      curve.cubicTo(4.5, 7, 11.5, 8, 11.5, 4.5);
      painter.drawPath(curve);
      painter.drawLine(QPointF(11.5, 4.5), QPointF(9.5, 6.3));
      painter.drawLine(QPointF(11.5, 4.5), QPointF(13.3, 6.5));
      // The brush is set only after the curve: QPainter fills open paths as if they were closed,
      // so an earlier brush would fill the area under it.
      painter.setBrush(color);
      painter.drawEllipse(QPointF(4.5, 13), 1.5, 1.5);
      painter.drawEllipse(QPointF(4.5, 3), 1.5, 1.5);
      break;
    }
    case Symbol::gear: {
      pen.setWidthF(1.5);
      // The painter holds its own copy of the pen, so the new width has to be handed over again.
      painter.setPen(pen);
      for (int i = 0; i < 8; ++i) {
        // Eight teeth, 45 degrees apart, run from the rim at radius 4.6 out to 6.8. The first goes
        // from (12.6, 8) to (14.8, 8).
        const double angle = i * M_PI / 4;
        painter.drawLine(QPointF(8 + 4.6 * std::cos(angle), 8 + 4.6 * std::sin(angle)),
                         QPointF(8 + 6.8 * std::cos(angle), 8 + 6.8 * std::sin(angle)));
      }
      painter.drawEllipse(QPointF(8, 8), 4.6, 4.6);
      painter.drawEllipse(QPointF(8, 8), 1.8, 1.8);
      break;
    }
  }
}

}  // namespace

QIcon symbol_icon(Symbol symbol, const QColor& color, int size) {
  QIcon icon;
  for (const double ratio : {1.0, 2.0}) {
    QPixmap pixmap(static_cast<int>(size * ratio), static_cast<int>(size * ratio));
    // With the ratio set before painting, the painter works in logical pixels. At size 20 the grid
    // is scaled by 1.25, and the doubled pixmap maps those 20 units to 40 device pixels.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    draw(painter, symbol, color);
    // Painting must end before the pixmap is handed to the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace bb::desktop
