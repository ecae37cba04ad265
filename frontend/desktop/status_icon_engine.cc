/*
 * Turns an icon state and frame number into a picture in three steps. `icon_geometry` places the
 * shapes, `icon_line_shape` turns their lines into one outline, and `paint_status_icon` fits the
 * result into a target rectangle and colours it. The image renderer and the icon engine both draw
 * through that last function, so they give the same picture at the same pixel size. State and
 * frame are interpreted only while the geometry is built; the later steps just follow the shapes
 * they receive.
 */
#include "frontend/desktop/status_icon_engine.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <algorithm>
#include <array>

namespace bb::desktop {
namespace {

// Sideways shift of the branch tip for unread frames 0 to 8: two equal beats that peak at frames 2
// and 6 and come to rest at 8.
constexpr std::array<double, 9> kPulseOffsets{0.0, 1.0, 2.0, 0.3, 0.0, 1.0, 2.0, 0.3, 0.0};
// Vertical shift of the branch tip for the eight checking frames. Frame 0 already lifts it by 2,
// so even a still checking picture differs from the idle one.
constexpr std::array<double, 8> kCheckingOffsets{2.0, 2.8, 2.0, 0.8, 0.0, -0.8, 0.0, 0.8};
const QColor kSystemYellow = QColor::fromRgb(kIconYellow);

// The picture's coordinates grow upward from the bottom left.
QPointF at(double x, double y) { return {x, kIconHeight - y}; }

}  // namespace

IconGeometry icon_geometry(const IconFrame& icon) {
  const bool unread = icon.state == "unread";
  const bool checking = icon.state == "checking";
  // A negative frame counts as 0, which keeps both table lookups below in range.
  const int frame = std::max(icon.frame, 0);
  // The pulse plays once: frames past 8 stay on the last entry, which is at rest.
  const double x = unread ? 20 + kPulseOffsets[static_cast<size_t>(std::min(frame, 8))] : 20;
  // The checking loop wraps, so frame 11 uses entry 3 and lifts the tip by 0.8.
  const double dy = checking ? kCheckingOffsets[static_cast<size_t>(frame % 8)] : 0;

  IconGeometry geometry;
  geometry.card = QRectF(7, kIconHeight - 1.5 - 19, 18, 19);
  geometry.filled = unread && frame == 0;
  geometry.stem_from = at(12, 6.7);
  geometry.stem_to = at(12, 15.3);
  geometry.branch_from = at(12, 10);
  geometry.branch_control1 = at(12, 14);
  // The second control point, the tip and the tip's ring move by the same amounts, so the branch
  // stays attached. It ends at 13, just where the ring around 14.7 with radius 1.7 begins.
  geometry.branch_control2 = at(x, dy + 9.3);
  geometry.branch_to = at(x, dy + 13);
  geometry.rings = {at(12, 5), at(12, 17), at(x, dy + 14.7)};
  if (unread && (frame == 2 || frame == 6)) {
    geometry.rays = {QLineF(at(22.3, 18), at(23.7, 19.1)), QLineF(at(22.3, 11), at(23.7, 9.7))};
  }
  return geometry;
}

QPainterPath icon_line_shape(const IconFrame& icon) {
  const IconGeometry shapes = icon_geometry(icon);
  auto stroke = [](const QPainterPath& path, double width, Qt::PenCapStyle cap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
  };
  QPainterPath card;
  card.addRoundedRect(shapes.card, 1.3, 1.3);
  // Stem and branch are two subpaths of one path, so a single stroke covers both.
  QPainterPath branch;
  branch.moveTo(shapes.stem_from);
  branch.lineTo(shapes.stem_to);
  branch.moveTo(shapes.branch_from);
  branch.cubicTo(shapes.branch_control1, shapes.branch_control2, shapes.branch_to);
  QPainterPath lines = stroke(card, 1.25, Qt::SquareCap);
  lines = lines.united(stroke(branch, 1.5, Qt::RoundCap));
  for (const QPointF& centre : shapes.rings) {
    QPainterPath ring;
    ring.addEllipse(centre, 1.7, 1.7);
    lines = lines.united(stroke(ring, 1.4, Qt::FlatCap));
  }
  for (const QLineF& ray : shapes.rays) {
    QPainterPath path;
    path.moveTo(ray.p1());
    path.lineTo(ray.p2());
    lines = lines.united(stroke(path, 1, Qt::RoundCap));
  }
  // The merged strokes form one area that is filled in one call, so a translucent ink covers a
  // crossing only once.
  return lines.simplified();
}

IconInk icon_ink_for_palette(const QColor& window_text) {
  // Text that is light means a dark palette.
  if (window_text.lightnessF() > 0.5) return {QColor(0xff, 0xff, 0xff), QColor(0x10, 0x10, 0x10)};
  return {QColor(0x10, 0x10, 0x10), QColor(0xff, 0xff, 0xff)};
}

IconInk plain_ink(const QColor& line) { return {line, QColor(Qt::transparent)}; }

void paint_status_icon(QPainter& painter, const QRectF& target, const IconFrame& icon,
                       const IconInk& ink) {
  const IconGeometry shapes = icon_geometry(icon);
  const QPainterPath lines = icon_line_shape(icon);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double scale = std::min(target.width(), target.height()) / kDrawnSide;
  // The offset is applied before scaling, so it is in target units. For a 44 by 60 target the
  // scale is 2 and the offset is (-10, 8): the drawn square then covers x 0 to 44 and y 8 to 52.
  painter.translate(target.center().x() - kDrawnSide * scale / 2 - kDrawnLeft * scale,
                    target.center().y() - kDrawnSide * scale / 2);
  painter.scale(scale, scale);
  painter.setPen(Qt::NoPen);
  if (shapes.filled) {
    painter.setBrush(QBrush(kSystemYellow));
    painter.drawRoundedRect(shapes.card, 1.3, 1.3);
    painter.fillPath(lines, Qt::black);
  } else {
    if (ink.halo.alpha() > 0) {
      QPainterPathStroker halo;
      // A stroke is centred on its path, so only half of this width reaches outside the lines. The
      // inner half is covered when the ink is filled on top.
      halo.setWidth(2 * kHaloWidth);
      halo.setJoinStyle(Qt::RoundJoin);
      painter.fillPath(halo.createStroke(lines).united(lines), ink.halo);
    }
    painter.fillPath(lines, ink.line);
  }
  painter.restore();
}

QImage render_status_icon(const IconFrame& frame, int pixels, const IconInk& ink) {
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paint_status_icon(painter, QRectF(0, 0, pixels, pixels), frame, ink);
  return image;
}

StatusIconEngine::StatusIconEngine(IconFrame frame, IconInk ink, QString theme_name)
    : frame_(std::move(frame)), ink_(ink), theme_name_(std::move(theme_name)) {}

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
  // A new QImage holds uninitialised pixels, so it has to be cleared before drawing.
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    paint_status_icon(painter, QRectF(QPointF(0, 0), QSizeF(size)), frame_, ink_);
  }
  // The ratio is set after painting. Set earlier, it would make QPainter scale its coordinates,
  // and the target given in device pixels would be too large.
  image.setDevicePixelRatio(scale);
  return QPixmap::fromImage(image);
}

QSize StatusIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) { return size; }

// The caller owns the copy, as QIconEngine expects.
QIconEngine* StatusIconEngine::clone() const {
  return new StatusIconEngine(frame_, ink_, theme_name_);
}

QString StatusIconEngine::iconName() { return theme_name_; }

QString StatusIconEngine::key() const { return QStringLiteral("brookbell-status"); }

}  // namespace bb::desktop
