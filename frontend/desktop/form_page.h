// The panel's monitor form: folder, remote branches and ignored authors of one repository.
#pragma once

#include <QJsonObject>
#include <QWidget>

namespace bb::desktop {

class PanelContext;

class FormPage : public QWidget {
  Q_OBJECT
 public:
  explicit FormPage(PanelContext& context, QWidget* parent = nullptr);

  // Builds the form for `monitor` (an empty object adds a new one) and, when editing, asks for
  // the branch list at once.
  void open(const QJsonObject& monitor);
  // Answers of the core; ignored unless their token matches the pending request.
  void branches_result(const QJsonObject& answer);
  void form_result(const QJsonObject& answer);
  // A render while the form shows replaces only the interval hint.
  void update_interval_hint();
  bool saving() const { return saving_; }
  // Closing without a save (cancel, or a notification opened): drops the pending tokens.
  void discard();

 private:
  PanelContext& context_;
  bool saving_ = false;
};

}  // namespace bb::desktop
