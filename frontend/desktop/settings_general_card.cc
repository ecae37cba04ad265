/*
 * Builds the card with check interval, language and history length, and carries values both ways.
 * update_values writes the stored settings into the controls, while user edits pass through
 * number_changed or language_changed and leave as messages to the core. Both number rows run
 * through the same code and differ only in what their NumberField record holds. Signals are
 * blocked wherever code sets a stepper, so that showing a value is not taken for an edit.
 */
#include "frontend/desktop/settings_general_card.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/panel_context.h"
#include "frontend/desktop/settings_controls.h"

namespace bb::desktop {

GeneralSettingsCard::GeneralSettingsCard(PanelContext& context, QWidget* parent)
    : CardView(parent), context_(context) {
  // The card and its children use fixed pixel positions, so a new or taller row means moving the
  // ones below it and changing this height.
  resize(388, 226);

  make_label(this, BBLL("检查间隔"), QRect(14, 14, 190, 22), 13);
  interval_ = make_number_field(QRect(240, 10, 50, 27), QRect(296, 10, 20, 27),
                                QRect(14, 61, 360, 17), BBLL("检查间隔，1至60分钟"),
                                QStringLiteral("check_interval"), check_interval_range);
  // The message is kept as source text and goes through BBLL only when shown. The command and
  // member names are read as Latin-1 when the JSON is built.
  interval_.message = "检查间隔须为 1–60 的整数。";
  interval_.command = "set_check_interval";
  interval_.member = "interval";
  interval_.stored = stored_check_interval;
  make_label(this, BBLL("分钟"), QRect(327, 14, 46, 22), 12);
  interval_hint_ = make_label(this, QString(), QRect(14, 42, 360, 18), 10, Tone::secondary);
  interval_hint_->setObjectName(QStringLiteral("check_interval_hint"));
  add_separator(this, 82, 388);

  make_label(this, BBLL("语言"), QRect(14, 96, 130, 22), 13);
  language_menu_ = new ChoiceMenu(this);
  language_menu_->setGeometry(155, 90, 220, 28);
  language_menu_->setFont(system_font(13));
  language_menu_->setObjectName(QStringLiteral("language"));
  language_menu_->setAccessibleName(BBLL("语言"));
  // activated is emitted when the user picks an entry, not when setCurrentIndex is called, so
  // refreshing the card does not send set_language.
  connect(language_menu_, &QComboBox::activated, this, &GeneralSettingsCard::language_changed);
  add_separator(this, 127, 388);

  make_label(this, BBLL("历史显示条数"), QRect(14, 141, 220, 22), 13);
  history_ = make_number_field(QRect(270, 136, 50, 27), QRect(330, 136, 20, 27),
                               QRect(14, 203, 360, 18), BBLL("历史显示条数，5至20条"),
                               QStringLiteral("history_limit"), history_limit_range);
  history_.message = "历史显示条数须为 5–20 的整数";
  history_.command = "set_history_limit";
  history_.member = "count";
  history_.stored = stored_history_limit;
  // Shown until the first update_values supplies the stored number.
  history_.field->setText(QStringLiteral("10"));
  make_label(this, BBLL("所有仓库共用，5–20 条，默认 10 条；合并、去重和过滤后计数。"),
             QRect(14, 169, 360, 32), 10, Tone::secondary);

  // editingFinished comes on Enter and when the field loses focus, so half-typed numbers are not
  // checked.
  connect(interval_.field, &QLineEdit::editingFinished, this,
          [this] { check_interval_changed(false); });
  connect(interval_.stepper, &QSpinBox::valueChanged, this,
          [this] { check_interval_changed(true); });
  connect(history_.field, &QLineEdit::editingFinished, this,
          [this] { history_limit_changed(false); });
  connect(history_.stepper, &QSpinBox::valueChanged, this, [this] { history_limit_changed(true); });
}

// Creates the three widgets as children of the card, so the returned record only points to them.
// The caller must still fill in message, command, member and stored, which number_changed uses. In
// the style, a border of 1 with padding 5 and a focused border of 2 with padding 4 both add up to
// 6, so the text does not shift on focus.
GeneralSettingsCard::NumberField GeneralSettingsCard::make_number_field(
    const QRect& field_frame, const QRect& stepper_frame, const QRect& error_frame,
    const QString& accessible_name, const QString& object_name, NumberRange range) {
  NumberField number{};
  number.range = range;
  number.field = new QLineEdit(this);
  number.field->setGeometry(field_frame);
  number.field->setFont(system_font(13));
  number.field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  number.field->setAccessibleName(accessible_name);
  number.field->setObjectName(object_name + QStringLiteral("_field"));
  // Drawn with its own border so that it stands out on the card in dark palettes too.
  set_palette_style(
      number.field,
      QStringLiteral("QLineEdit { border: 1px solid {secondary}; border-radius: 5px;"
                     " padding: 0px 5px; background: {base}; color: {label}; }"
                     "QLineEdit:focus { border: 2px solid {blue}; padding: 0px 4px; }"));
  // Takes the same range as the check on typed text, so the arrows cannot step beyond what the
  // field is checked against.
  number.stepper = new Stepper(range.minimum, range.maximum, this);
  number.stepper->setGeometry(stepper_frame);
  number.stepper->setAccessibleName(accessible_name);
  number.stepper->setObjectName(object_name + QStringLiteral("_stepper"));
  number.error = make_label(this, QString(), error_frame, 10, Tone::red);
  number.error->setObjectName(object_name + QStringLiteral("_error"));
  return number;
}

void GeneralSettingsCard::show_stored(const NumberField& number, int value) {
  // A field being edited is left alone, or an update arriving meanwhile would replace what the
  // user is typing.
  if (!number.field->hasFocus()) number.field->setText(QString::number(value));
  // Without the blocker, setValue would emit valueChanged, and number_changed would overwrite the
  // field just spared and could send a command.
  const QSignalBlocker blocker(number.stepper);
  number.stepper->setValue(value);
}

void GeneralSettingsCard::update_values(const QJsonObject& settings) {
  show_stored(interval_, stored_check_interval(settings));
  interval_hint_->setText(interval_hint(settings));
  show_stored(history_, stored_history_limit(settings));

  const QSignalBlocker blocker(language_menu_);
  const QJsonArray languages = settings.value(QLatin1String("languages")).toArray();
  // The entries are rebuilt only when their number differs, as on the first update with languages;
  // other refreshes just move the selection.
  if (language_menu_->count() != languages.size()) {
    language_menu_->clear();
    for (const QJsonValue& entry : languages) {
      const QJsonObject language = entry.toObject();
      language_menu_->addItem(BBLL(language.value(QLatin1String("name")).toString()),
                              language.value(QLatin1String("id")).toString());
    }
  }
  // findData gives -1 for an id that is not in the menu, which leaves no entry selected.
  language_menu_->setCurrentIndex(
      language_menu_->findData(settings.value(QLatin1String("language")).toString()));
}

void GeneralSettingsCard::check_interval_changed(bool from_stepper) {
  number_changed(interval_, from_stepper);
}

void GeneralSettingsCard::history_limit_changed(bool from_stepper) {
  number_changed(history_, from_stepper);
}

// Both inputs end in the same check, as a step is first copied into the field. With 10 stored, one
// step up in the history row puts "11" in the field and sends set_history_limit with count 11.
// Text that does not parse sets the error and returns, leaving the stepper as it was and sending
// nothing.
void GeneralSettingsCard::number_changed(const NumberField& number, bool from_stepper) {
  if (from_stepper) number.field->setText(QString::number(number.stepper->value()));
  const std::optional<int> value = parse_setting_number(number.field->text(), number.range);
  if (!value) {
    number.error->setText(BBLL(number.message));
    return;
  }
  number.error->clear();
  {
    // After typing, the stepper has to follow so that its next step starts from the new number;
    // unblocked, it would call this method again.
    const QSignalBlocker blocker(number.stepper);
    number.stepper->setValue(*value);
  }
  const QJsonObject settings = context_.state().value(QLatin1String("settings")).toObject();
  // Leaving the field unchanged also ends the editing, so a value equal to the stored one is not
  // sent. The comparison uses the context's current state, not a copy held by the card.
  if (*value == number.stored(settings)) return;
  context_.send_to_core(QJsonObject{{QStringLiteral("type"), QLatin1String(number.command)},
                                    {QLatin1String(number.member), *value}});
}

void GeneralSettingsCard::language_changed(int index) {
  const QString id = language_menu_->itemData(index).toString();
  // An index without an id, such as -1, sends nothing.
  if (id.isEmpty()) return;
  context_.send_to_core(
      QJsonObject{{QStringLiteral("type"), QStringLiteral("set_language")}, {"id", id}});
}

}  // namespace bb::desktop
