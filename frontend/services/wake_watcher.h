// Reports each wake from sleep: logind's PrepareForSleep(false) on the system bus becomes one
// "wake" event.
#pragma once

#include <QObject>

namespace bb::services {

class WakeWatcher : public QObject {
  Q_OBJECT

 public:
  explicit WakeWatcher(QObject* parent = nullptr);
  ~WakeWatcher() override;

 public slots:
  void prepare_for_sleep(bool going_to_sleep);

 private:
  // logind sends false once per resume; a repeated false without a sleep in between is the same
  // wake and is not reported again.
  bool awake_ = false;
  bool connected_ = false;
};

}  // namespace bb::services
