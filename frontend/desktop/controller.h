// The one controller of the desktop front end: it holds the last view model, decides which page
// the panel shows, routes the core's answers to the pages and owns the tray icon and the panel.
// Widget code of the pages lives in the pages.
#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>

#include "frontend/desktop/panel_context.h"

namespace bb::desktop {

class FormPage;
class ListPage;
class PanelWindow;
class SettingsPage;
class StatusIcon;

class Controller : public QObject, public PanelContext {
  Q_OBJECT
 public:
  explicit Controller(QJsonObject initial_state, QObject* parent = nullptr);
  ~Controller() override;

  // The launch: tray icon, services, and the panel opened once.
  void launch();
  // Before the application ends: animation stopped, services shut down.
  void shut_down();

  // The core's pushes, on the main thread.
  void render(const QJsonObject& view);
  void branches_result(const QJsonObject& answer);
  void form_result(const QJsonObject& answer);
  void show_monitor(const QString& id);

  // Tray icon action.
  void toggle_panel();

  // PanelContext.
  const QJsonObject& state() const override { return state_; }
  QJsonObject monitor(const QString& id) const override;
  void send_to_core(const QJsonObject& message) override;
  void open_form(const QJsonObject& monitor) override;
  void close_form() override;
  void open_settings() override;
  void back_from_settings() override;
  void page_height_changed(int height) override;
  int page_room() const override;
  bool panel_visible() const override;
  void show_panel() override;
  void close_panel() override;
  void quit() override;

  bool form_open() const { return form_open_; }
  bool settings_open() const { return settings_open_; }
  PanelWindow& panel() { return *panel_; }
  StatusIcon& status_icon() { return *status_icon_; }
  ListPage& list_page() { return *list_page_; }
  FormPage& form_page() { return *form_page_; }
  SettingsPage& settings_page() { return *settings_page_; }

 private:
  void draw_list();
  bool icon_placed() const;
  void show_page(QWidget* page);

  QJsonObject state_;
  bool form_open_ = false;
  bool settings_open_ = false;
  std::unique_ptr<PanelWindow> panel_;
  ListPage* list_page_ = nullptr;
  FormPage* form_page_ = nullptr;
  SettingsPage* settings_page_ = nullptr;
  std::unique_ptr<StatusIcon> status_icon_;
  // From a click on the icon to the panel's first paint, for diagnostics.
  QElapsedTimer click_clock_;
  // Where the pointer was at the last click on the icon (X11), for placing the panel there.
  std::optional<QPoint> click_point_;
};

}  // namespace bb::desktop
