// The sandboxed build's SSH card: which SSH configuration folder checks may use, a chooser and a
// way to withdraw the grant.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "frontend/desktop/layout_helpers.h"

class QPushButton;

namespace bb::desktop {

class SshSettingsCard : public CardView {
  Q_OBJECT
 public:
  // `show_selection_message` receives the outcome of a choice or a revocation (empty: none) and
  // redraws the page.
  SshSettingsCard(std::function<void(std::optional<QString>)> show_selection_message,
                  QWidget* parent);

  // Reads the folder's state from the services and lays the card out; returns its height.
  int update_values(const std::optional<QString>& selection_message);

 private:
  void choose_directory();

  std::function<void(std::optional<QString>)> show_selection_message_;
  QLabel* explanation_ = nullptr;
  QLabel* state_ = nullptr;
  QLabel* path_ = nullptr;
  QPushButton* choose_button_ = nullptr;
  QPushButton* revoke_button_ = nullptr;
};

}  // namespace bb::desktop
