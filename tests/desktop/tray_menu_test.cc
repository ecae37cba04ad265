// The tray menu is complete whenever a host reads it: hosts such as xfce4-panel and waybar read
// the exported menu without announcing that they are about to show it.
#include <QAction>
#include <QJsonObject>
#include <QMenu>

#include <gtest/gtest.h>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/status_icon.h"
#include "tests/desktop/desktop_harness.h"

namespace bb::testing {
namespace {

// Separators are left out, so an expected list names the entries alone; indexes into
// menu.actions() still count them.
QStringList titles(const QMenu& menu) {
  QStringList result;
  for (const QAction* action : menu.actions()) {
    if (!action->isSeparator()) result << action->text();
  }
  return result;
}

// With the engine stopped, the test renders states of its own making and reads the menu while it
// is still hidden.
TEST(TrayMenu, CompleteBeforeItIsShownAndFollowsLanguageAndForm) {
  DesktopHarness harness;
  desktop::Controller& controller = harness.controller();
  harness.stop_engine();
  QMenu& menu = *controller.status_icon().context_menu();
  EXPECT_FALSE(menu.isVisible());
  for (const char* language : {"zh", "de", "ja"}) {
    // QJsonObject hands out copies, so the changed settings must be put back into the view before
    // it is rendered.
    QJsonObject view = controller.state();
    QJsonObject settings = view.value("settings").toObject();
    settings["language"] = QString::fromLatin1(language);
    view["settings"] = settings;
    controller.render(view);
    // Built after the render in each pass, so the texts are looked up anew for each language.
    const QStringList expected{BBLL("打开 Brookbell"), BBLL("设置…"), BBLL("提示音"),
                               BBLL("发送测试通知"), BBLL("退出 Brookbell")};
    EXPECT_EQ(titles(menu), expected) << language;
    // Looked up again after each render instead of keeping a pointer from an earlier pass.
    QMenu* sounds = menu.actions().at(2)->menu();
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(titles(*sounds), (QStringList{BBLL("导入自定义声音…"), BBLL("试听"), BBLL("恢复默认")}))
        << language;
  }
  // This one pointer is held while the form opens and closes, so the same action must change its
  // state.
  QAction* settings_item = menu.actions().at(1);
  EXPECT_TRUE(settings_item->isEnabled());
  controller.open_form({});
  EXPECT_FALSE(settings_item->isEnabled());
  controller.close_form();
  EXPECT_TRUE(settings_item->isEnabled());
}

}  // namespace
}  // namespace bb::testing
