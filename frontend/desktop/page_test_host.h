// A panel for page tests: hosts the list and the form in one 420-wide window and switches between
// them as the controller does, records what the pages send, and can forward it to a real engine.
#pragma once

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/form_page.h"
#include "frontend/desktop/list_page.h"
#include "frontend/desktop/panel_context.h"
#include "frontend/desktop/plain_tool_tips.h"
#include "tests/support/build_paths.h"

namespace bb::desktop::testing {

// The application object the widgets need; one per test process, with tooltips shown as the
// controller has them shown. The pages' texts are checked in the source language unless a test
// sets another.
inline void ensure_application() {
  set_language("zh");
  if (QApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "brookbell-pages-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  install_plain_tool_tips();
}

inline QJsonObject read_json_file(const QString& name) {
  const std::filesystem::path folder = bb::testing::source_dir() / "frontend/desktop/testdata";
  QFile file(QString::fromStdString(folder.string()) + QLatin1Char('/') + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

class PageHost : public PanelContext {
 public:
  PageHost() : window((ensure_application(), nullptr)), list(*this, &window), form(*this, &window) {
    window.resize(420, 400);
    form.hide();
    window.show();
  }

  const QJsonObject& state() const override { return state_; }
  QJsonObject monitor(const QString& id) const override {
    for (const QJsonValue& value : state_.value(QStringLiteral("monitors")).toArray()) {
      if (value.toObject().value(QStringLiteral("id")).toString() == id) return value.toObject();
    }
    return {};
  }
  void send_to_core(const QJsonObject& message) override {
    sent.push_back(message);
    if (forward) forward(message);
  }
  void open_form(const QJsonObject& monitor) override {
    if (settings_open) return;
    form_open = true;
    list.hide();
    form.show();
    form.open(monitor);
  }
  void close_form() override {
    form_open = false;
    form.hide();
    list.show();
    list.draw();
  }
  void open_settings() override {
    if (!form_open) settings_open = true;
  }
  void back_from_settings() override { settings_open = false; }
  void page_height_changed(int height) override {
    page_height = height;
    window.resize(420, height);
  }
  // As beside a tray icon on the primary screen.
  int page_room() const override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry().height() - 64 : 0;
  }
  bool panel_visible() const override { return visible; }
  void show_panel() override { visible = true; }
  void close_panel() override { visible = false; }
  void quit() override { quit_requested = true; }

  // What the controller does with a new view model.
  void render(const QJsonObject& view) {
    if (view == state_) return;
    state_ = view;
    list.forget_missing_expanded();
    if (form_open) {
      form.update_interval_hint();
    } else if (!settings_open) {
      list.draw();
    }
  }

  // A clicked notification.
  void show_monitor(const QString& id) {
    if (!id.isEmpty()) settings_open = false;
    if (form_open && !form.saving()) {
      form.discard();
      form_open = false;
      form.hide();
      list.show();
    }
    list.show_monitor(id);
    if (!form_open) list.draw();
    show_panel();
  }

  // Messages of one type sent so far.
  std::vector<QJsonObject> sent_of(const QString& type) const {
    std::vector<QJsonObject> result;
    for (const QJsonObject& message : sent) {
      if (message.value(QStringLiteral("type")).toString() == type) result.push_back(message);
    }
    return result;
  }

  QWidget window;
  ListPage list;
  FormPage form;
  std::vector<QJsonObject> sent;
  std::function<void(const QJsonObject&)> forward;
  bool form_open = false;
  bool settings_open = false;
  bool visible = true;
  bool quit_requested = false;
  int page_height = 0;

 private:
  QJsonObject state_;
};

}  // namespace bb::desktop::testing
