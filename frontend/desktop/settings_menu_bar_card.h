// The settings page's menu-bar card: whether the tray shows the latest commit and which parts of
// it, then start at login. Its height follows the field area and the login approval buttons.
#pragma once

#include <QJsonObject>
#include <array>
#include <functional>

#include "frontend/desktop/layout_helpers.h"

class QComboBox;
class QPushButton;

namespace bb::desktop {

class PanelContext;
class SwitchButton;

class MenuBarSettingsCard : public CardView {
  Q_OBJECT
 public:
  static constexpr int field_area_height = 210;
  static constexpr int approval_buttons_height = 34;

  MenuBarSettingsCard(PanelContext& context, std::function<void()> refresh_page, QWidget* parent);

  // Sets the controls and lays the card out; extra_height() is then known.
  void update_values(const QJsonObject& settings);
  // How much taller than its smallest form the card is (field area, approval buttons).
  int extra_height() const { return extra_height_; }

 private:
  QJsonObject chosen_fields() const;
  void fields_changed();

  PanelContext& context_;
  std::function<void()> refresh_page_;
  SwitchButton* latest_commit_switch_ = nullptr;
  QWidget* fields_view_ = nullptr;
  std::array<SwitchButton*, 4> field_switches_{};
  QComboBox* branch_display_menu_ = nullptr;
  QWidget* login_separator_ = nullptr;
  QLabel* login_title_ = nullptr;
  SwitchButton* login_switch_ = nullptr;
  QLabel* login_state_ = nullptr;
  QPushButton* login_settings_button_ = nullptr;
  QPushButton* cancel_login_button_ = nullptr;
  int extra_height_ = 0;
};

}  // namespace bb::desktop
