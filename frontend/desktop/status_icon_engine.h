// The tray icon's picture: a card with a branching stem and three commit rings, drawn with
// QPainter from its geometry, so it is sharp at any size and device pixel ratio.
#pragma once

#include <QColor>
#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QIconEngine>
#include <QImage>
#include <QString>

#include <array>
#include <vector>

class QPainter;

namespace bb::desktop {

struct IconFrame {
  // "idle", "checking" or "unread".
  QString state = QStringLiteral("idle");
  // 0 is the still picture; the checking loop uses 0..7, the unread pulse 1..8.
  int frame = 0;
};

// The picture's own size, 32 by 22 with room on both sides for a menu bar. Tray slots are square,
// so what is drawn is the square of side 22 from x 5 that holds every shape of every frame,
// scaled uniformly to fit and centred.
inline constexpr double kIconWidth = 32;
inline constexpr double kIconHeight = 22;
inline constexpr double kDrawnLeft = 5;
inline constexpr double kDrawnSide = 22;
// The symbolic icon of the idle picture, installed in the hicolor theme for hosts that find icons
// by name and tint them to suit their bar.
inline constexpr char kSymbolicIconName[] = "org.brookbell.Lantern-status-symbolic";
// The fill of the still unread card.
inline constexpr QRgb kIconYellow = 0xffffcc00;

// The picture's shapes for one frame, in its own coordinates with the origin at the top left.
struct IconGeometry {
  QRectF card;  // corner radius 1.3, line width 1.25
  bool filled = false;
  // Stem and branch: one path, line width 1.5, round caps.
  QPointF stem_from, stem_to, branch_from, branch_control1, branch_control2, branch_to;
  // Commit rings, radius 1.7, line width 1.4.
  std::array<QPointF, 3> rings;
  // Rays of the pulse, line width 1, round caps.
  std::vector<QLineF> rays;
};
IconGeometry icon_geometry(const IconFrame& frame);

// Every line of the picture (card edge, stem and branch, rings, rays) as one filled outline, in
// the picture's own coordinates. Painted, and written as the symbolic icon that hosts tint.
QPainterPath icon_line_shape(const IconFrame& frame);

// The colours of the lines. Trays come in every colour and the program cannot see them (a
// StatusNotifierItem host draws the pixmap wherever it likes), so the lines get a halo of the
// opposite tone: dark lines with a light halo, or light lines with a dark one.
struct IconInk {
  QColor line;
  QColor halo;  // transparent: no halo
};
// Dark lines for a light palette, light lines for a dark one, each with its halo.
IconInk icon_ink_for_palette(const QColor& window_text);
// Lines of one colour without a halo (the application icon's files).
IconInk plain_ink(const QColor& line);
// The width of the halo around each line, in the picture's units.
inline constexpr double kHaloWidth = 0.9;

// Paints `frame` centred in `target`. `ink` draws the lines of every state but the filled
// (unread, still) card, which is drawn in black on yellow to stand out in any tray.
void paint_status_icon(QPainter& painter, const QRectF& target, const IconFrame& frame,
                       const IconInk& ink);

// The picture on a transparent square image of `pixels` device pixels (for files and tests).
QImage render_status_icon(const IconFrame& frame, int pixels, const IconInk& ink);

class StatusIconEngine : public QIconEngine {
 public:
  // `theme_name`: the installed icon a host may show (and tint) in place of the pixmaps; empty
  // when there is none for this frame.
  StatusIconEngine(IconFrame frame, IconInk ink, QString theme_name = {});

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override;
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  QIconEngine* clone() const override;
  QString key() const override;
  QString iconName() override;

 private:
  IconFrame frame_;
  IconInk ink_;
  QString theme_name_;
};

}  // namespace bb::desktop
