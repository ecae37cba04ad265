// The panel hides when another window takes the focus, not when one of its own dialogs does, and
// a click on the icon right after such a hide leaves it closed.
#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

#include "frontend/desktop/panel_window.h"
#include "tests/desktop/desktop_harness.h"

namespace bb::testing {
namespace {

TEST(PanelWindow, HidesWhenAnotherWindowTakesTheFocus) {
  DesktopHarness harness;
  desktop::Controller& controller = harness.controller();
  desktop::PanelWindow& panel = controller.panel();
  ASSERT_TRUE(harness.wait_for([&] { return panel.isVisible() && panel.isActiveWindow(); }));

  // A dialog of the panel's own keeps it open.
  QDialog own(&panel);
  own.show();
  own.activateWindow();
  ASSERT_TRUE(harness.wait_for([&] { return own.isActiveWindow(); }));
  QApplication::processEvents();
  EXPECT_TRUE(panel.isVisible());
  own.hide();
  panel.activateWindow();
  ASSERT_TRUE(harness.wait_for([&] { return panel.isActiveWindow(); }));

  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(harness.wait_for([&] { return !panel.isVisible(); }));
  // The click on the icon that took the focus closes rather than reopens; the next one opens.
  controller.toggle_panel();
  EXPECT_FALSE(panel.isVisible());
  controller.toggle_panel();
  EXPECT_TRUE(panel.isVisible());
}

}  // namespace
}  // namespace bb::testing
