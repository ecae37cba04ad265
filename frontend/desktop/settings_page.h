// The panel's settings page: check interval, history length, language, sound, title fields,
// start at login and notifications; in sandboxed builds the SSH folder. Every control shows the
// view model's value and sends a command when the user changes it; the page keeps no value of
// its own.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace bb::desktop {

class GeneralSettingsCard;
class MenuBarSettingsCard;
class PanelContext;
class SoundSettingsCard;
class SshSettingsCard;

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(PanelContext& context, QWidget* parent = nullptr);

  // Builds every control anew (on opening and when the UI language changed), then update().
  void draw();
  // Writes the view model's values into the existing controls and lays out what depends on them.
  void update_values();

  // The page's height when the panel gives a page `page_room` (PanelContext::page_room).
  static int page_height(int page_room);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build_frame(int scroll_height);
  void build_content();
  void build_footer(int scroll_height);
  void layout_content();
  void show_ssh_selection_message(std::optional<QString> message);

  PanelContext& context_;
  QWidget* frame_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  GeneralSettingsCard* general_card_ = nullptr;
  SoundSettingsCard* sound_card_ = nullptr;
  MenuBarSettingsCard* menu_bar_card_ = nullptr;
  QLabel* notification_heading_ = nullptr;
  QWidget* notification_card_ = nullptr;
  QLabel* notification_state_ = nullptr;
  QLabel* ssh_heading_ = nullptr;
  SshSettingsCard* ssh_card_ = nullptr;
  QLabel* error_label_ = nullptr;
  QPushButton* privacy_button_ = nullptr;
  // Outlives redraws: replaced only by the next choice or revocation of the SSH folder.
  std::optional<QString> ssh_selection_message_;
  // The message last shown, across redraws: only a new one is scrolled into view.
  QString shown_error_;
};

}  // namespace bb::desktop
