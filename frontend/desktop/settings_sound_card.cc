/*
 * Edits the sound settings: on or off, which sound, preview, import and reset. The switch and the
 * menu send their own commands, while the three buttons go through run_settings_action under their
 * object names. update_values brings the settings back into the controls and rebuilds the menu
 * only when the list of choices has changed.
 */
#include "frontend/desktop/settings_sound_card.h"

#include <QComboBox>
#include <QPushButton>
#include <QStandardItemModel>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/panel_context.h"
#include "frontend/desktop/settings_actions.h"
#include "frontend/desktop/settings_controls.h"

namespace bb::desktop {

SoundSettingsCard::SoundSettingsCard(PanelContext& context, std::function<void()> refresh_page,
                                     QWidget* parent)
    : CardView(parent), context_(context), refresh_page_(std::move(refresh_page)) {
  resize(388, 135);
  make_label(this, BBLL("提示音"), QRect(14, 14, 300, 22), 13);

  sound_switch_ = new SwitchButton(this);
  sound_switch_->setGeometry(330, 10, 46, 25);
  sound_switch_->setObjectName(QStringLiteral("sound_enabled"));
  sound_switch_->setAccessibleName(BBLL("提示音"));
  connect(sound_switch_, &SwitchButton::clicked, this, [this] {
    // Must be read before refresh_page_ puts the stored value back into the switch; the command
    // then carries what the user chose.
    const bool enabled = sound_switch_->isChecked();
    refresh_page_();
    context_.send_to_core(QJsonObject{{QStringLiteral("type"), QStringLiteral("set_sound_enabled")},
                                      {QStringLiteral("enabled"), enabled}});
  });

  sound_menu_ = new ChoiceMenu(this);
  sound_menu_->setGeometry(10, 44, 310, 27);
  sound_menu_->setFont(system_font(13));
  sound_menu_->setObjectName(QStringLiteral("sound_preset"));
  sound_menu_->setAccessibleName(BBLL("提示音选择"));
  // Unlike the switch, the menu is not reset first, so it keeps the chosen entry until the next
  // update_values.
  connect(sound_menu_, &QComboBox::activated, this, [this](int index) {
    const QString id = sound_menu_->itemData(index).toString();
    // An empty id marks the custom entry, for which there is no preset to send.
    if (id.isEmpty()) return;
    context_.send_to_core(QJsonObject{{QStringLiteral("type"), QStringLiteral("set_sound_preset")},
                                      {QStringLiteral("id"), id}});
  });

  auto* preview = new QPushButton(this);
  preview->setGeometry(333, 43, 40, 30);
  preview->setObjectName(QStringLiteral("preview_sound"));
  follow_palette(preview, [preview](const QPalette& palette) {
    preview->setIcon(play_symbol(palette.color(QPalette::ButtonText), 14));
  });
  preview->setToolTip(BBLL("试听"));
  preview->setAccessibleName(BBLL("试听"));
  set_palette_style(preview,
                    QStringLiteral("QPushButton { border: 1px solid {mid}; border-radius: 15px;"
                                   " background: {button}; }"
                                   "QPushButton:pressed { background: {midlight}; }"
                                   "QPushButton:focus { border: 2px solid {highlight}; }"));

  TintedButton* import_button = make_tinted_button(BBLL("导入自定义声音…"), Tone::blue, 11, this);
  import_button->setGeometry(10, 80, 210, 25);
  import_button->setObjectName(QStringLiteral("choose_sound"));
  import_button->set_alignment(Qt::AlignLeft);

  reset_button_ = make_tinted_button(BBLL("恢复默认"), Tone::secondary, 11, this);
  reset_button_->setGeometry(234, 80, 140, 25);
  reset_button_->setObjectName(QStringLiteral("reset_sound"));

  // The braced list needs a single element type, hence the cast of the tinted button to its base
  // class.
  for (QPushButton* button : {preview, static_cast<QPushButton*>(import_button), reset_button_}) {
    connect(button, &QPushButton::clicked, this,
            [this, button] { run_settings_action(context_, button->objectName()); });
  }

  make_label(this, BBLL("支持 MP3、WAV、AIFF，最长 15 秒"), QRect(14, 110, 360, 18), 10,
             Tone::secondary);
}

void SoundSettingsCard::update_values(const QJsonObject& settings) {
  const QJsonValue enabled = settings.value(QLatin1String("sound_enabled"));
  // A missing member counts as on; a member that is present but not a boolean true counts as off.
  sound_switch_->setChecked(enabled.isUndefined() || enabled.toBool());

  const QList<Choice> choices = sound_choices(settings);
  if (choices != sound_choices_) {
    sound_choices_ = choices;
    rebuild_menu(choices);
  }
  {
    const QSignalBlocker blocker(sound_menu_);
    // An id that is not in the list gives index -1, which leaves the menu with no selection.
    sound_menu_->setCurrentIndex(sound_menu_->findData(selected_sound_id(settings)));
  }
  // Follows the selection above because currentText reads it. For a custom sound the tooltip gives
  // the stored sound name instead.
  sound_menu_->setToolTip(settings.value(QLatin1String("custom_sound")).toBool()
                              ? BBLL(settings.value(QLatin1String("sound_name")).toString())
                              : sound_menu_->currentText());
  reset_button_->setEnabled(sound_can_be_reset(settings));
}

// Leaves the selection to the caller: clearing and refilling moves the current index, and the
// first entry added becomes current. The blocker hides these steps from listeners.
void SoundSettingsCard::rebuild_menu(const QList<Choice>& choices) {
  const QSignalBlocker blocker(sound_menu_);
  sound_menu_->clear();
  // Disabling an entry needs a standard item model. With another model the cast gives null and the
  // entry stays selectable, but the activated handler still ignores its empty id.
  auto* model = qobject_cast<QStandardItemModel*>(sound_menu_->model());
  for (const Choice& choice : choices) {
    sound_menu_->addItem(choice.name, choice.id);
    // The custom entry only shows what is in use; it cannot be chosen from the menu.
    if (choice.id.isEmpty() && model != nullptr) {
      // The entry just added is the last one, so its row is count() - 1.
      model->item(sound_menu_->count() - 1)->setEnabled(false);
    }
  }
}

}  // namespace bb::desktop
