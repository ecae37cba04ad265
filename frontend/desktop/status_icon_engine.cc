#include "frontend/desktop/status_icon_engine.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>

namespace bb::desktop {
namespace {

constexpr std::array<double, 9> kPulseOffsets{0.0, 1.0, 2.0, 0.3, 0.0, 1.0, 2.0, 0.3, 0.0};
constexpr std::array<double, 8> kCheckingOffsets{2.0, 2.8, 2.0, 0.8, 0.0, -0.8, 0.0, 0.8};
const QColor kSystemYellow = QColor::fromRgb(kIconYellow);

// The picture's coordinates grow upward from the bottom left.
QPointF at(double x, double y) { return {x, kIconHeight - y}; }

}  // namespace

IconGeometry icon_geometry(const IconFrame& icon) {
  const bool unread = icon.state == "unread";
  const bool checking = icon.state == "checking";
  const int frame = std::max(icon.frame, 0);
  const double x = unread ? 20 + kPulseOffsets[static_cast<size_t>(std::min(frame, 8))] : 20;
  const double dy = checking ? kCheckingOffsets[static_cast<size_t>(frame % 8)] : 0;

  IconGeometry geometry;
  geometry.card = QRectF(7, kIconHeight - 1.5 - 19, 18, 19);
  geometry.filled = unread && frame == 0;
  geometry.stem_from = at(12, 6.7);
  geometry.stem_to = at(12, 15.3);
  geometry.branch_from = at(12, 10);
  geometry.branch_control1 = at(12, 14);
  geometry.branch_control2 = at(x, dy + 9.3);
  geometry.branch_to = at(x, dy + 13);
  geometry.rings = {at(12, 5), at(12, 17), at(x, dy + 14.7)};
  if (unread && (frame == 2 || frame == 6)) {
    geometry.rays = {QLineF(at(22.3, 18), at(23.7, 19.1)), QLineF(at(22.3, 11), at(23.7, 9.7))};
  }
  return geometry;
}

void paint_status_icon(QPainter& painter, const QRectF& target, const IconFrame& icon,
                       const QColor& ink) {
  const IconGeometry shapes = icon_geometry(icon);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double scale = std::min(target.width(), target.height()) / kDrawnSide;
  painter.translate(target.center().x() - kDrawnSide * scale / 2 - kDrawnLeft * scale,
                    target.center().y() - kDrawnSide * scale / 2);
  painter.scale(scale, scale);
  const QColor line = shapes.filled ? QColor(Qt::black) : ink;

  painter.setPen(QPen(line, 1.25));
  painter.setBrush(shapes.filled ? QBrush(kSystemYellow) : QBrush(Qt::NoBrush));
  painter.drawRoundedRect(shapes.card, 1.3, 1.3);
  painter.setBrush(Qt::NoBrush);

  QPainterPath path;
  path.moveTo(shapes.stem_from);
  path.lineTo(shapes.stem_to);
  path.moveTo(shapes.branch_from);
  path.cubicTo(shapes.branch_control1, shapes.branch_control2, shapes.branch_to);
  painter.setPen(QPen(line, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);

  painter.setPen(QPen(line, 1.4));
  for (const QPointF& centre : shapes.rings) painter.drawEllipse(centre, 1.7, 1.7);

  painter.setPen(QPen(line, 1, Qt::SolidLine, Qt::RoundCap));
  for (const QLineF& ray : shapes.rays) painter.drawLine(ray);
  painter.restore();
}

QImage render_status_icon(const IconFrame& frame, int pixels, const QColor& ink) {
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paint_status_icon(painter, QRectF(0, 0, pixels, pixels), frame, ink);
  return image;
}

StatusIconEngine::StatusIconEngine(IconFrame frame, QColor ink)
    : frame_(std::move(frame)), ink_(ink) {}

void StatusIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) {
  paint_status_icon(*painter, rect, frame_, ink_);
}

QPixmap StatusIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
  return scaledPixmap(size, mode, state, 1.0);
}

QPixmap StatusIconEngine::scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State,
                                       qreal scale) {
  // `size` is in device pixels already; drawn at that resolution, never scaled from a smaller
  // bitmap.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    paint_status_icon(painter, QRectF(QPointF(0, 0), QSizeF(size)), frame_, ink_);
  }
  image.setDevicePixelRatio(scale);
  return QPixmap::fromImage(image);
}

QSize StatusIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) { return size; }

QIconEngine* StatusIconEngine::clone() const { return new StatusIconEngine(frame_, ink_); }

QString StatusIconEngine::key() const { return QStringLiteral("brookbell-status"); }

}  // namespace bb::desktop
