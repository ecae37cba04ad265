/*
 * Takes chosen widgets out of the accessibility tree. The widget and its parent are marked with
 * dynamic properties, and a factory registered with Qt gives marked parents an interface that
 * skips marked children. Qt caches the interface of an object, so the marks have to be set before
 * the first query.
 */
#include "frontend/desktop/accessible_hiding.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>

namespace bb::desktop {
namespace {

constexpr char kHidden[] = "bb_accessible_hidden";
constexpr char kLeavesOutChildren[] = "bb_accessible_leaves_out";

// A container whose accessible children are its child widgets less the ones left out.
class ContainerAccessible : public QAccessibleWidget {
 public:
  explicit ContainerAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

  // Count, child and index are all taken from shown_children(), so they agree: with A, a hidden B
  // and C, C has index 1.
  int childCount() const override { return static_cast<int>(shown_children().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = shown_children();
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    // An object that is not a widget casts to null, which the list does not contain, so the answer
    // is -1.
    return static_cast<int>(shown_children().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  QList<QWidget*> shown_children() const {
    QList<QWidget*> shown;
    for (QObject* object : widget()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child == nullptr || child->isWindow() || qobject_cast<QMenu*>(child) != nullptr ||
          child->property(kHidden).toBool()) {
        continue;
      }
      shown.append(child);
    }
    return shown;
  }
};

QAccessibleInterface* container_accessible(const QString&, QObject* object) {
  // Null leaves the object to Qt's other factories, which keeps unmarked widgets as they were.
  if (object == nullptr || !object->isWidgetType() || !object->property(kLeavesOutChildren).toBool()) {
    return nullptr;
  }
  return new ContainerAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void hide_from_accessibility(QWidget* widget) {
  static const bool installed = (QAccessible::installFactory(container_accessible), true);
  (void)installed;
  widget->setProperty(kHidden, true);
  // Only the present parent is marked; moving the widget to another parent later does not mark
  // that one.
  if (QWidget* parent = widget->parentWidget()) parent->setProperty(kLeavesOutChildren, true);
}

}  // namespace bb::desktop
