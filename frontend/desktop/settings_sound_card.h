// The settings page's sound card: sound on or off, the preset or custom sound, preview, import
// and reset.
#pragma once

#include <QJsonObject>
#include <QList>
#include <functional>

#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/settings_values.h"

class QComboBox;
class QPushButton;

namespace bb::desktop {

class PanelContext;
class SwitchButton;

class SoundSettingsCard : public CardView {
  Q_OBJECT
 public:
  // `refresh_page` puts the stored values back into every control of the page.
  SoundSettingsCard(PanelContext& context, std::function<void()> refresh_page, QWidget* parent);

  void update_values(const QJsonObject& settings);

 private:
  void rebuild_menu(const QList<Choice>& choices);

  PanelContext& context_;
  std::function<void()> refresh_page_;
  SwitchButton* sound_switch_ = nullptr;
  QComboBox* sound_menu_ = nullptr;
  QPushButton* reset_button_ = nullptr;
  QList<Choice> sound_choices_;
};

}  // namespace bb::desktop
