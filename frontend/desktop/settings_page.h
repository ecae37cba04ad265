// The panel's settings page: check interval, history length, language, sound, title fields,
// start at login and notifications.
#pragma once

#include <QWidget>

namespace bb::desktop {

class PanelContext;

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(PanelContext& context, QWidget* parent = nullptr);

  // Builds every control anew (on opening and when the UI language changed), then update().
  void draw();
  // Writes the view model's values into the existing controls and lays out what depends on them.
  void update_values();

 private:
  PanelContext& context_;
};

}  // namespace bb::desktop
