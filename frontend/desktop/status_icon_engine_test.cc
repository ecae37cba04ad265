#include "frontend/desktop/status_icon_engine.h"

#include <QIcon>
#include <QPixmap>

#include <gtest/gtest.h>

namespace bb::desktop {
namespace {

// Design coordinates (origin bottom left, 32 by 22) to pixels of a square image of `size`.
// Design coordinates (origin bottom left) to pixels of a square image of `size`, which shows the
// square of side 22 from x 5.
QPoint pixel(double x, double y, int size) {
  const double scale = size / kDrawnSide;
  return QPoint(static_cast<int>((x - kDrawnLeft) * scale), static_cast<int>((kIconHeight - y) * scale));
}

TEST(StatusIconPicture, StillUnreadCardIsYellowOthersAreHollow) {
  const QColor ink(20, 40, 200);
  const QPoint inside_card = pixel(22, 5, 64);
  QImage unread = render_status_icon({"unread", 0}, 64, ink);
  QColor fill = unread.pixelColor(inside_card);
  EXPECT_EQ(fill.alpha(), 255);
  EXPECT_GT(fill.red(), 240);
  EXPECT_GT(fill.green(), 190);
  EXPECT_LT(fill.blue(), 30);
  // Outlines of the still unread card are black, whatever the ink.
  EXPECT_EQ(unread.pixelColor(pixel(12, 10.5, 64)).rgb(), QColor(Qt::black).rgb());

  for (const char* state : {"idle", "checking"}) {
    QImage image = render_status_icon({state, 0}, 64, ink);
    EXPECT_EQ(image.pixelColor(inside_card).alpha(), 0) << state;
    // The stem is drawn in the ink.
    QColor stem = image.pixelColor(pixel(12, 10.5, 64));
    EXPECT_EQ(stem.alpha(), 255) << state;
    EXPECT_EQ(stem.rgb(), ink.rgb()) << state;
  }
  // The pulse's frames are hollow too.
  EXPECT_EQ(render_status_icon({"unread", 3}, 64, ink).pixelColor(inside_card).alpha(), 0);
}

TEST(StatusIconPicture, RaysOnlyAtPulseFramesTwoAndSix) {
  const QPoint ray = pixel(23, 18.55, 96);
  for (int frame = 1; frame <= 8; ++frame) {
    QImage image = render_status_icon({"unread", frame}, 96, Qt::black);
    EXPECT_EQ(image.pixelColor(ray).alpha() > 0, frame == 2 || frame == 6) << frame;
  }
}

TEST(StatusIconPicture, CheckingFramesMoveTheBranchTip) {
  // The tip ring sits at x 20, 14.7 + dy: frame 1 (dy 2.8) and frame 5 (dy -0.8) differ.
  QImage up = render_status_icon({"checking", 1}, 96, Qt::black);
  QImage down = render_status_icon({"checking", 5}, 96, Qt::black);
  EXPECT_NE(up, down);
  EXPECT_EQ(render_status_icon({"checking", 0}, 96, Qt::black),
            render_status_icon({"checking", 8}, 96, Qt::black));
}

TEST(StatusIconPicture, EngineDrawsAtTheDevicePixelRatio) {
  QIcon icon(new StatusIconEngine({"idle", 0}, Qt::black));
  QPixmap sharp = icon.pixmap(QSize(22, 22), 2.0);
  EXPECT_EQ(sharp.size(), QSize(44, 44));
  EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
  // Drawn at 44 pixels, not a 22-pixel picture scaled up: same as painting at 44 directly.
  QImage direct = render_status_icon({"idle", 0}, 44, Qt::black);
  QImage drawn = sharp.toImage().convertToFormat(direct.format());
  drawn.setDevicePixelRatio(1.0);
  EXPECT_EQ(drawn, direct);
}

}  // namespace
}  // namespace bb::desktop
