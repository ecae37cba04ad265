// How the pages are drawn in the panel. Light and dark while the program runs: when the desktop's
// palette changes (as the colour-scheme follower changes it), every text and icon of the list, the
// form and the settings page stays readable at once, on the pages as they are, without building
// them again. And no page paints over the panel's border.
#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QPalette>

#include <gtest/gtest.h>

#include <functional>

#include "frontend/desktop/color_scheme.h"
#include "frontend/desktop/form_page.h"
#include "frontend/desktop/list_page.h"
#include "frontend/desktop/panel_window.h"
#include "frontend/desktop/settings_page.h"
#include "tests/desktop/desktop_harness.h"
#include "tests/desktop/page_contrast.h"
#include "tests/support/watched_repository.h"

namespace bb::testing {
namespace {

// Restores the palette the test program started with.
class PaletteGuard {
 public:
  PaletteGuard() : light_(QApplication::palette()) {}
  ~PaletteGuard() { QApplication::setPalette(light_); }
  const QPalette& light() const { return light_; }

 private:
  QPalette light_;
};

TEST(PagePainting, EveryPageFollowsTheDesktopFromLightToDarkAndBack) {
  PaletteGuard palettes;
  ASSERT_FALSE(desktop::palette_is_dark(palettes.light()));
  WatchedRepository repository(2);
  Config config;
  config.language = "en";
  config.monitors.push_back(monitor_of(repository, "m1"));
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  ASSERT_TRUE(harness.wait_for_first_latest_commit());
  ASSERT_TRUE(harness.wait_for([&] { return controller.panel_visible(); }));

  struct Page {
    const char* name;
    std::function<QWidget&()> open;
  };
  const Page pages[] = {
      {"list",
       [&]() -> QWidget& {
         controller.show_panel();
         return controller.list_page();
       }},
      {"form",
       [&]() -> QWidget& {
         controller.open_form(controller.monitor("m1"));
         EXPECT_TRUE(harness.wait_for(
             [&] { return controller.form_page().findChild<QCheckBox*>("branch_0") != nullptr; }));
         return controller.form_page();
       }},
      {"settings",
       [&]() -> QWidget& {
         controller.close_form();
         controller.open_settings();
         return controller.settings_page();
       }},
  };
  for (const Page& page : pages) {
    QWidget& shown = page.open();
    EXPECT_EQ(faint_report(shown), "") << page.name << " light";
    for (const bool dark : {true, false, true}) {
      QApplication::setPalette(dark ? desktop::dark_palette() : palettes.light());
      QApplication::processEvents();
      EXPECT_EQ(faint_report(shown), "") << page.name << (dark ? " dark" : " light again");
    }
    // The list keeps its cards when the panel opens again; they must not go back to old colours.
    if (&shown == &controller.list_page()) {
      controller.close_panel();
      controller.show_panel();
      EXPECT_EQ(faint_report(shown), "") << "list reopened dark";
    }
    QApplication::setPalette(palettes.light());
    QApplication::processEvents();
  }
  controller.back_from_settings();
}

TEST(PagePainting, TheListDoesNotCoverThePanelsBorder) {
  WatchedRepository repository(2);
  Config config;
  config.monitors.push_back(monitor_of(repository, "m1"));
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  ASSERT_TRUE(harness.wait_for([&] { return controller.panel_visible(); }));
  // The panel draws its border as a tray's drop-down; this session has no tray host.
  controller.panel().set_tray_available(true);
  controller.show_panel();
  ASSERT_TRUE(harness.wait_for([&] { return controller.panel_visible(); }));
  const auto covered_rows = [&] {
    desktop::PanelWindow& panel = controller.panel();
    const QImage image = panel.grab().toImage();
    const QRgb border = panel.palette().color(QPalette::Mid).rgb();
    const double ratio = image.devicePixelRatio();
    int covered = 0;
    // Between the header's line and the footer, where the pages' scroll areas lie.
    for (int y = 60; y < panel.height() - 60; ++y) {
      for (const int x : {0, panel.width() - 1}) {
        if (image.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio)) != border) ++covered;
      }
    }
    return covered;
  };
  EXPECT_EQ(covered_rows(), 0) << "list";
}

}  // namespace
}  // namespace bb::testing
