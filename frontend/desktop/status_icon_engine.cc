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
const QColor kSystemYellow(255, 204, 0);

// The picture's coordinates grow upward from the bottom left.
QPointF at(double x, double y) { return {x, kIconHeight - y}; }

void ring(QPainter& painter, double x, double y) {
  painter.drawEllipse(at(x, y), 1.7, 1.7);
}

}  // namespace

void paint_status_icon(QPainter& painter, const QRectF& target, const IconFrame& icon,
                       const QColor& ink) {
  const bool unread = icon.state == "unread";
  const bool checking = icon.state == "checking";
  const bool filled = unread && icon.frame == 0;
  const int frame = std::max(icon.frame, 0);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double scale = std::min(target.width() / kIconWidth, target.height() / kIconHeight);
  painter.translate(target.center().x() - kIconWidth * scale / 2,
                    target.center().y() - kIconHeight * scale / 2);
  painter.scale(scale, scale);
  const QColor line = filled ? QColor(Qt::black) : ink;

  // Card.
  painter.setPen(QPen(line, 1.25));
  painter.setBrush(filled ? QBrush(kSystemYellow) : QBrush(Qt::NoBrush));
  painter.drawRoundedRect(QRectF(7, kIconHeight - 1.5 - 19, 18, 19), 1.3, 1.3);
  painter.setBrush(Qt::NoBrush);

  // Stem and branch.
  const double x = unread ? 20 + kPulseOffsets[static_cast<size_t>(std::min(frame, 8))] : 20;
  const double dy = checking ? kCheckingOffsets[static_cast<size_t>(frame % 8)] : 0;
  QPainterPath path;
  path.moveTo(at(12, 6.7));
  path.lineTo(at(12, 15.3));
  path.moveTo(at(12, 10));
  path.cubicTo(at(12, 14), at(x, dy + 9.3), at(x, dy + 13));
  painter.setPen(QPen(line, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);

  // Commit rings.
  painter.setPen(QPen(line, 1.4));
  ring(painter, 12, 5);
  ring(painter, 12, 17);
  ring(painter, x, dy + 14.7);

  // Rays of the pulse.
  if (unread && (frame == 2 || frame == 6)) {
    painter.setPen(QPen(line, 1, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(at(22.3, 18), at(23.7, 19.1));
    painter.drawLine(at(22.3, 11), at(23.7, 9.7));
  }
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
