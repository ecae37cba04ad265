// The panel hides when another window takes the focus, not when one of its own dialogs does, and
// a click on the icon right after such a hide leaves it closed.
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>

#include <gtest/gtest.h>

#include "frontend/desktop/panel_window.h"
#include "tests/desktop/desktop_harness.h"

namespace bb::testing {
namespace {

TEST(PanelWindow, HidesWhenAnotherWindowTakesTheFocus) {
  DesktopHarness harness;
  desktop::Controller& controller = harness.controller();
  desktop::PanelWindow& panel = controller.panel();
  // Offscreen there is no tray host; the popover's behaviour is that of a desktop with one.
  panel.set_tray_available(true);
  panel.open_beside(QRect());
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

namespace bb::testing {
namespace {

QRect available_area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(PanelWindow, WithoutATrayItIsANormalWindowThatSaysHowToReopenIt) {
  DesktopHarness harness;
  desktop::PanelWindow& panel = harness.controller().panel();
  // Offscreen there is no tray host at all.
  ASSERT_FALSE(panel.tray_available());
  EXPECT_EQ(panel.windowType(), Qt::Window);
  EXPECT_FALSE(panel.windowFlags() & Qt::FramelessWindowHint);
  auto* notice = panel.findChild<QLabel*>("no_tray_notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisibleTo(&panel));
  EXPECT_EQ(notice->textFormat(), Qt::PlainText);
  EXPECT_FALSE(notice->text().isEmpty());

  // Another window taking the focus leaves it open.
  ASSERT_TRUE(harness.wait_for([&] { return panel.isVisible(); }));
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(harness.wait_for([&] { return other.isActiveWindow(); }));
  QApplication::processEvents();
  EXPECT_TRUE(panel.isVisible());

  // A host appears: back to the popover, without the notice.
  panel.set_tray_available(true);
  EXPECT_EQ(panel.windowType(), Qt::Tool);
  EXPECT_FALSE(notice->isVisibleTo(&panel));
}

TEST(PanelWindow, EveryPageLiesWhollyOnTheScreen) {
  DesktopHarness harness;
  desktop::Controller& controller = harness.controller();
  desktop::PanelWindow& panel = controller.panel();
  for (bool tray : {true, false}) {
    panel.set_tray_available(tray);
    const QRect area = available_area();
    // A page far taller than the screen: the panel stays within it and the page scrolls.
    QWidget tall;
    panel.set_page(&tall, area.height() * 3);
    panel.open_beside(QRect());
    ASSERT_TRUE(harness.wait_for([&] { return panel.isVisible(); }));
    EXPECT_LE(panel.height(), area.height()) << tray;
    if (tray) {
      EXPECT_TRUE(area.contains(panel.geometry()));
    }
    auto* scroll = panel.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // Away from the stand-in page before it goes.
    controller.open_settings();
    controller.back_from_settings();
  }
  // The real pages, each opened in turn while the panel shows.
  panel.set_tray_available(true);
  controller.open_settings();
  ASSERT_TRUE(harness.wait_for([&] { return panel.isVisible(); }));
  EXPECT_TRUE(available_area().contains(panel.geometry()));
  controller.back_from_settings();
  controller.open_form({});
  EXPECT_TRUE(available_area().contains(panel.geometry()));
  controller.close_form();
}

// True when `widget` shows whole inside the panel's window, scrolled as it is now.
bool lies_in_view(const QWidget* widget, const desktop::PanelWindow& panel) {
  const QRect in_panel(widget->mapTo(&panel, QPoint(0, 0)), widget->size());
  return widget->isVisibleTo(&panel) && panel.rect().contains(in_panel);
}

TEST(PanelWindowShortScreen, WithoutATrayTheFormAndTheSettingsKeepTheirButtonsInView) {
  // ctest runs this once more on a 1024x600 screen, where the notice and the title bar of a
  // window without a tray leave the pages much less room than beside a tray icon. German has
  // the longest notice.
  Config config;
  config.language = "de";
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  desktop::PanelWindow& panel = controller.panel();
  ASSERT_FALSE(panel.tray_available());
  ASSERT_TRUE(harness.wait_for([&] { return panel.isVisible(); }));
  auto* panel_scroll = panel.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(panel_scroll, nullptr);
  const int notice_bottom = panel.findChild<QLabel*>("no_tray_notice")->geometry().bottom();

  controller.open_form({});
  for (const char* name : {"save_form", "cancel_form", "form_error"}) {
    EXPECT_TRUE(lies_in_view(panel.findChild<QWidget*>(name), panel)) << name;
  }
  // The form scrolls its own fields; the panel has nothing left to scroll away.
  EXPECT_EQ(panel_scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_GT(panel.findChild<QWidget*>("save_form")->mapTo(&panel, QPoint(0, 0)).y(), notice_bottom);
  controller.close_form();

  controller.open_settings();
  EXPECT_EQ(panel_scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(lies_in_view(panel.findChild<QWidget*>("back"), panel));
  EXPECT_TRUE(lies_in_view(panel.findChild<QWidget*>("settings_scroll"), panel));
  controller.back_from_settings();

  // A tray host appearing gives the room of the notice back to the list.
  const int list_room = controller.page_room();
  panel.set_tray_available(true);
  EXPECT_GT(controller.page_room(), list_room);
  panel.set_tray_available(false);
  EXPECT_EQ(controller.page_room(), list_room);
}

TEST(PanelWindow, OpensAtTheClickWhenTheIconsPlaceIsUnknown) {
  DesktopHarness harness;
  desktop::PanelWindow& panel = harness.controller().panel();
  panel.set_tray_available(true);
  const QRect area = available_area();
  struct Case {
    const char* what;
    QPoint click;
  };
  const Case cases[] = {
      {"bar at the bottom left", QPoint(area.left() + 10, area.bottom() - 5)},
      {"bar at the top right", QPoint(area.right() - 10, area.top() + 5)},
  };
  for (const Case& c : cases) {
    panel.hide();
    panel.open_beside(QRect(), c.click);
    ASSERT_TRUE(harness.wait_for([&] { return panel.isVisible(); }));
    const QRect placed = panel.geometry();
    EXPECT_TRUE(area.contains(placed)) << c.what;
    // Beside the click: above it in the lower half, below it in the upper half.
    if (c.click.y() > area.center().y()) {
      EXPECT_LE(placed.bottom(), c.click.y()) << c.what;
    } else {
      EXPECT_GE(placed.top(), c.click.y()) << c.what;
    }
    EXPECT_LE(std::abs(placed.center().x() - c.click.x()), placed.width()) << c.what;
  }
}

}  // namespace
}  // namespace bb::testing
