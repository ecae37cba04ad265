// The desktop test program: the bbl_ functions go to the desktop bridge, and the QApplication
// exists before the first test, as bbl_run would create it.
#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "frontend/bridge_table.h"
#include "frontend/desktop/core_link.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Offscreen unless a test run asks for a display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Tests never reach the user's session bus; a test that needs one starts its own.
  if (std::getenv("BROOKBELL_TEST_BUS") == nullptr) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  bb::frontend::use_bridge(bb::frontend::desktop_bridge());
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  bb::desktop::start_main_queue();
  return RUN_ALL_TESTS();
}
