/*
 * Lets the user choose what the menu bar shows of the latest commit and whether the program starts
 * at login. A click handler reads the new control state, calls refresh_page_ and only then sends
 * the command, so the controls go on reflecting the settings rather than the click. update_values
 * is the way back: it writes the settings into the controls, then positions the login part below
 * the field area and records the extra height for the page's own layout.
 */
#include "frontend/desktop/settings_menu_bar_card.h"

#include <QComboBox>
#include <QPushButton>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/panel_context.h"
#include "frontend/desktop/settings_actions.h"
#include "frontend/desktop/settings_controls.h"
#include "frontend/desktop/settings_values.h"
#include "frontend/desktop/text_helpers.h"

namespace bb::desktop {

namespace {

// One switch row: title is the catalog text, and key serves both as the switch's object name and
// as the member name in the settings JSON. The row's index is also its index in field_switches_,
// so the two arrays must keep the same length and order.
struct FieldRow {
  const char* title;
  const char* key;
};
constexpr std::array<FieldRow, 4> field_rows{
    {{"仓库名称", "repository"}, {"分支", "branch"}, {"提交人", "author"}, {"时间", "time"}}};

}  // namespace

MenuBarSettingsCard::MenuBarSettingsCard(PanelContext& context, std::function<void()> refresh_page,
                                         QWidget* parent)
    : CardView(parent), context_(context), refresh_page_(std::move(refresh_page)) {
  setObjectName(QStringLiteral("menu_settings_card"));
  make_label(this, BBLL("显示在菜单栏"), QRect(14, 14, 310, 22), 13);
  latest_commit_switch_ = new SwitchButton(this);
  latest_commit_switch_->setGeometry(330, 10, 46, 25);
  latest_commit_switch_->setObjectName(QStringLiteral("show_latest_commit"));
  latest_commit_switch_->setAccessibleName(BBLL("菜单栏显示最新提交"));
  connect(latest_commit_switch_, &SwitchButton::clicked, this, [this] {
    // Read before refresh_page_, which writes the stored value back into this switch. With false
    // stored, a click makes it true, the refresh returns it to false, and the command still
    // carries true.
    const bool enabled = latest_commit_switch_->isChecked();
    refresh_page_();
    context_.send_to_core(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("set_show_latest_commit")},
                    {QStringLiteral("enabled"), enabled}});
  });

  fields_view_ = new QWidget(this);
  fields_view_->setGeometry(14, 47, 360, field_area_height);
  fields_view_->setObjectName(QStringLiteral("menu_bar_fields"));
  for (std::size_t row = 0; row < field_rows.size(); ++row) {
    // Rows are 30 px apart, so the four start at 0, 30, 60 and 90. The last switch ends at 115,
    // just above the branch menu at 122; a fifth row would need the menu and the note below moved
    // and field_area_height raised.
    const int y = 30 * static_cast<int>(row);
    const QString title = BBLL(field_rows[row].title);
    make_label(fields_view_, title, QRect(8, y, 275, 22), 12);
    auto* field_switch = new SwitchButton(fields_view_);
    field_switch->setGeometry(312, y, 46, 25);
    field_switch->setObjectName(QLatin1String(field_rows[row].key));
    field_switch->setAccessibleName(title);
    connect(field_switch, &SwitchButton::clicked, this, &MenuBarSettingsCard::fields_changed);
    field_switches_[row] = field_switch;
  }
  branch_display_menu_ = new ChoiceMenu(fields_view_);
  branch_display_menu_->setGeometry(5, 122, 350, 27);
  branch_display_menu_->setFont(system_font(13));
  branch_display_menu_->addItem(BBLL("短名称（最后一段）"));
  branch_display_menu_->addItem(BBLL("完整分支名（不含远端）"));
  branch_display_menu_->setObjectName(QStringLiteral("branch_display_mode"));
  branch_display_menu_->setAccessibleName(BBLL("分支显示方式"));
  connect(branch_display_menu_, &QComboBox::activated, this, &MenuBarSettingsCard::fields_changed);
  make_label(fields_view_, BBLL("关闭全部选项时，仅显示图标；悬停可查看完整信息。"),
             QRect(8, 158, 344, 42), 10, Tone::secondary);

  // The vertical positions given to the login controls here are provisional, since update_values
  // moves them according to whether the field area is shown.
  login_separator_ = add_separator(this, 0, 388);
  login_separator_->setObjectName(QStringLiteral("login_separator"));
  login_title_ = make_label(this, BBLL("登录后自动启动"), QRect(14, 62, 310, 22), 13);
  login_title_->setObjectName(QStringLiteral("login_title"));
  login_switch_ = new SwitchButton(this);
  login_switch_->setObjectName(QStringLiteral("login_enabled"));
  login_switch_->setAccessibleName(BBLL("登录后自动启动"));
  connect(login_switch_, &SwitchButton::clicked, this, [this] {
    const bool enabled = login_switch_->isChecked();
    refresh_page_();
    context_.send_to_core(QJsonObject{{QStringLiteral("type"), QStringLiteral("set_login_enabled")},
                                      {QStringLiteral("enabled"), enabled}});
  });
  login_state_ = make_label(this, QString(), QRect(14, 86, 360, 18), 10, Tone::secondary);
  login_state_->setObjectName(QStringLiteral("login_state"));
  login_settings_button_ =
      make_tinted_button(BBLL("打开登录项设置"), Tone::blue, 11, this);
  login_settings_button_->setObjectName(QStringLiteral("open_login_settings"));
  cancel_login_button_ =
      make_tinted_button(BBLL("取消申请"), Tone::label, 11, this);
  cancel_login_button_->setObjectName(QStringLiteral("cancel_login_request"));
  for (QPushButton* button : {login_settings_button_, cancel_login_button_}) {
    // The object name doubles as the action's name for run_settings_action, so renaming a button
    // also changes what its click requests.
    connect(button, &QPushButton::clicked, this,
            [this, button] { run_settings_action(context_, button->objectName()); });
  }
}

// Collects the whole set, even when one control changed: the four switches by key plus
// short_branch, which is true for menu index 0. The order of the menu entries is therefore part of
// the command's meaning.
QJsonObject MenuBarSettingsCard::chosen_fields() const {
  QJsonObject fields;
  for (std::size_t row = 0; row < field_rows.size(); ++row) {
    fields.insert(QLatin1String(field_rows[row].key), field_switches_[row]->isChecked());
  }
  fields.insert(QStringLiteral("short_branch"), branch_display_menu_->currentIndex() == 0);
  return fields;
}

void MenuBarSettingsCard::fields_changed() {
  // Taken before the refresh, which would otherwise overwrite the user's change with the stored
  // fields and send those back.
  const QJsonObject fields = chosen_fields();
  refresh_page_();
  context_.send_to_core(QJsonObject{{QStringLiteral("type"), QStringLiteral("set_menu_bar_fields")},
                                    {QStringLiteral("fields"), fields}});
}

void MenuBarSettingsCard::update_values(const QJsonObject& settings) {
  const bool show_latest = settings.value(QLatin1String("show_latest_commit")).toBool();
  latest_commit_switch_->setChecked(show_latest);
  fields_view_->setVisible(show_latest);

  const QJsonObject fields = settings.value(QLatin1String("menu_bar_fields")).toObject();
  for (std::size_t row = 0; row < field_rows.size(); ++row) {
    field_switches_[row]->setChecked(field_enabled(fields, QLatin1String(field_rows[row].key)));
  }
  {
    // Writing the stored choice must not look like a change of index to listeners, so the menu's
    // signals are held for this scope.
    const QSignalBlocker blocker(branch_display_menu_);
    branch_display_menu_->setCurrentIndex(
        field_enabled(fields, QStringLiteral("short_branch")) ? 0 : 1);
  }
  // Short or full form matters only while the branch itself is shown.
  branch_display_menu_->setEnabled(field_enabled(fields, QStringLiteral("branch")));

  const QString login_state = settings.value(QLatin1String("login_state")).toString();
  // Only "enabled" turns the switch on; a request still awaiting approval shows as off, with the
  // two approval buttons beneath it.
  login_switch_->setChecked(login_state == QLatin1String("enabled"));
  login_switch_->setEnabled(login_switch_enabled(login_state));
  login_state_->setText(login_state_text(login_state));
  const bool awaiting_approval = login_state == QLatin1String("requires_approval");
  login_settings_button_->setVisible(awaiting_approval);
  cancel_login_button_->setVisible(awaiting_approval);

  // f shifts everything below the field area. With the fields shown it is 210, so the separator
  // sits at 257 and the title at 272; hidden, they sit at 47 and 62. Adding the approval buttons
  // gives an extra height of 244 and a card of 352, against 108 in its smallest form.
  const int f = show_latest ? field_area_height : 0;
  extra_height_ = f + (awaiting_approval ? approval_buttons_height : 0);
  login_separator_->move(0, f + 47);
  login_title_->move(14, f + 62);
  login_switch_->setGeometry(330, f + 58, 46, 25);
  login_state_->move(14, f + 86);
  login_settings_button_->setGeometry(10, f + 110, 205, 26);
  cancel_login_button_->setGeometry(230, f + 110, 145, 26);
  resize(388, 108 + extra_height_);
}

}  // namespace bb::desktop
