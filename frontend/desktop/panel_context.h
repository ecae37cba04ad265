// What a page of the panel may ask of the controller that hosts it. Pages are built from the
// view model and the language alone; everything else (switching pages, talking to the core,
// showing or hiding the panel) goes through this interface.
#pragma once

#include <QJsonObject>
#include <QString>

namespace bb::desktop {

class PanelContext {
 public:
  virtual ~PanelContext() = default;

  // The last rendered view model.
  virtual const QJsonObject& state() const = 0;
  // The monitor of `state()` with this id; an empty object when there is none.
  virtual QJsonObject monitor(const QString& id) const = 0;

  virtual void send_to_core(const QJsonObject& message) = 0;

  // Page switching. open_form with an empty object adds a monitor; close_form returns to the list
  // (after a cancel or a successful save).
  virtual void open_form(const QJsonObject& monitor) = 0;
  virtual void close_form() = 0;
  virtual void open_settings() = 0;
  virtual void back_from_settings() = 0;

  // The current page asks for a new height (the panel is always 420 wide).
  virtual void page_height_changed(int height) = 0;
  // How tall a page may be without the panel scrolling it: pages that scroll a part of their own
  // (the list, the form's fields, the settings) fit themselves into it, so their buttons stay in
  // view. 0 when no screen is known: a page then takes its full height.
  virtual int page_room() const = 0;

  virtual bool panel_visible() const = 0;
  virtual void show_panel() = 0;
  virtual void close_panel() = 0;
  // Tells the core to quit, then ends the application once the core has had time to record it.
  virtual void quit() = 0;
};

}  // namespace bb::desktop
