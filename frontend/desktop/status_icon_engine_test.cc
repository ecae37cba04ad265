#include "frontend/desktop/status_icon_engine.h"

#include <QIcon>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace bb::desktop {
namespace {

// Design coordinates (origin bottom left) to pixels of a square image of `size`, which shows the
// square of side 22 from x 5.
QPoint pixel(double x, double y, int size) {
  const double scale = size / kDrawnSide;
  return QPoint(static_cast<int>((x - kDrawnLeft) * scale), static_cast<int>((kIconHeight - y) * scale));
}

TEST(StatusIconPicture, StillUnreadCardIsYellowOthersAreHollow) {
  const IconInk ink = plain_ink(QColor(20, 40, 200));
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
    EXPECT_EQ(stem.rgb(), ink.line.rgb()) << state;
  }
  // The pulse's frames are hollow too.
  EXPECT_EQ(render_status_icon({"unread", 3}, 64, ink).pixelColor(inside_card).alpha(), 0);
}

TEST(StatusIconPicture, RaysOnlyAtPulseFramesTwoAndSix) {
  const QPoint ray = pixel(23, 18.55, 96);
  for (int frame = 1; frame <= 8; ++frame) {
    QImage image = render_status_icon({"unread", frame}, 96, plain_ink(Qt::black));
    EXPECT_EQ(image.pixelColor(ray).alpha() > 0, frame == 2 || frame == 6) << frame;
  }
}

TEST(StatusIconPicture, CheckingFramesMoveTheBranchTip) {
  // The tip ring sits at x 20, 14.7 + dy: frame 1 (dy 2.8) and frame 5 (dy -0.8) differ.
  QImage up = render_status_icon({"checking", 1}, 96, plain_ink(Qt::black));
  QImage down = render_status_icon({"checking", 5}, 96, plain_ink(Qt::black));
  EXPECT_NE(up, down);
  EXPECT_EQ(render_status_icon({"checking", 0}, 96, plain_ink(Qt::black)),
            render_status_icon({"checking", 8}, 96, plain_ink(Qt::black)));
}

TEST(StatusIconPicture, EngineDrawsAtTheDevicePixelRatio) {
  const IconInk ink = icon_ink_for_palette(Qt::black);
  QIcon icon(new StatusIconEngine({"idle", 0}, ink));
  QPixmap sharp = icon.pixmap(QSize(22, 22), 2.0);
  EXPECT_EQ(sharp.size(), QSize(44, 44));
  EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
  // Drawn at 44 pixels, not a 22-pixel picture scaled up: same as painting at 44 directly.
  QImage direct = render_status_icon({"idle", 0}, 44, ink);
  QImage drawn = sharp.toImage().convertToFormat(direct.format());
  drawn.setDevicePixelRatio(1.0);
  EXPECT_EQ(drawn, direct);
}

// WCAG relative luminance and contrast ratio.
double luminance(const QColor& colour) {
  auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast the picture keeps against a bar: each visible pixel of the rendered pixmap laid
// over the bar, then the contrast that at least a quarter of those pixels reach, so a few
// stray pixels cannot carry the figure and a thin outline can.
double icon_contrast_on(const QImage& icon, const QColor& bar) {
  std::vector<double> ratios;
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) {
      const QColor pixel = icon.pixelColor(x, y);
      if (pixel.alphaF() < 0.5) continue;
      const double a = pixel.alphaF();
      const QColor over = QColor::fromRgbF(static_cast<float>(pixel.redF() * a + bar.redF() * (1 - a)),
                                           static_cast<float>(pixel.greenF() * a + bar.greenF() * (1 - a)),
                                           static_cast<float>(pixel.blueF() * a + bar.blueF() * (1 - a)));
      ratios.push_back(contrast(over, bar));
    }
  }
  if (ratios.empty()) return 1;
  std::sort(ratios.begin(), ratios.end(), std::greater<>());
  return ratios[ratios.size() / 4];
}

TEST(StatusIconPicture, IdleIconStandsOutOnBlackWhiteAndGreyBars) {
  const QColor bars[] = {QColor(0, 0, 0), QColor(255, 255, 255), QColor(128, 128, 128)};
  // The palette's tone picks the lines; either way every bar shows the picture.
  for (const QColor& text : {QColor(Qt::black), QColor(0xee, 0xee, 0xee), QColor(0x9a, 0x9a, 0x9a)}) {
    for (int pixels : {22, 44}) {
      const QImage icon = render_status_icon({"idle", 0}, pixels, icon_ink_for_palette(text))
                              .convertToFormat(QImage::Format_ARGB32);
      for (const QColor& bar : bars) {
        EXPECT_GE(icon_contrast_on(icon, bar), 3.0)
            << "text " << text.name().toStdString() << " bar " << bar.name().toStdString()
            << " at " << pixels << " px";
      }
    }
  }
}

}  // namespace
}  // namespace bb::desktop
