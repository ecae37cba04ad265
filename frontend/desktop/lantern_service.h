// The object a running instance exports on the session bus: Open() shows its panel.
#pragma once

#include <QObject>

#include <functional>

namespace bb::desktop {

class LanternService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.brookbell.Lantern")
 public:
  LanternService(std::function<void()> open, QObject* parent) : QObject(parent), open_(std::move(open)) {}

 public slots:
  Q_SCRIPTABLE void Open() { open_(); }

 private:
  std::function<void()> open_;
};

}  // namespace bb::desktop
