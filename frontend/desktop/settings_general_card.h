// The settings page's first card: the shared check interval, the UI language and the history
// length, with the validation of the two number fields.
#pragma once

#include <QJsonObject>

#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/settings_values.h"

class QComboBox;
class QLineEdit;

namespace bb::desktop {

class PanelContext;
class Stepper;

class GeneralSettingsCard : public CardView {
  Q_OBJECT
 public:
  GeneralSettingsCard(PanelContext& context, QWidget* parent);

  void update_values(const QJsonObject& settings);

  // Runs when a field's editing ends or its stepper moves: shows the field's error, or clears it
  // and sends the value when it differs from the stored one.
  void check_interval_changed(bool from_stepper);
  void history_limit_changed(bool from_stepper);

 private:
  struct NumberField {
    QLineEdit* field;
    Stepper* stepper;
    QLabel* error;
    NumberRange range;
    const char* message;
    const char* command;
    const char* member;
    int (*stored)(const QJsonObject&);
  };

  NumberField make_number_field(const QRect& field_frame, const QRect& stepper_frame,
                                const QRect& error_frame, const QString& accessible_name,
                                const QString& object_name, NumberRange range);
  void number_changed(const NumberField& number, bool from_stepper);
  static void show_stored(const NumberField& number, int value);
  void language_changed(int index);

  PanelContext& context_;
  NumberField interval_{};
  NumberField history_{};
  QLabel* interval_hint_ = nullptr;
  QComboBox* language_menu_ = nullptr;
};

}  // namespace bb::desktop
