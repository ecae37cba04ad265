#include "frontend/desktop/controller.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "frontend/bridge.h"
#include "frontend/desktop/core_link.h"
#include "frontend/desktop/form_page.h"
#include "frontend/desktop/list_page.h"
#include "frontend/desktop/panel_window.h"
#include "frontend/desktop/plain_tool_tips.h"
#include "frontend/desktop/settings_page.h"
#include "frontend/desktop/status_icon.h"
#include "frontend/desktop/text_helpers.h"
#include "frontend/desktop/tray_host.h"
#include "frontend/services/desktop_services.h"

namespace bb::desktop {
namespace {

// Lets the core record the quit before the services are shut down.
constexpr int kQuitDelayMs = 300;
constexpr qint64 kIconPlacementWaitMs = 1500;

QString language_of(const QJsonObject& view) {
  return string_or_empty(view.value("settings").toObject(), "language");
}

}  // namespace

Controller::Controller(QJsonObject initial_state, QObject* parent)
    : QObject(parent), state_(std::move(initial_state)), panel_(std::make_unique<PanelWindow>()) {
  install_plain_tool_tips();
  list_page_ = new ListPage(*this, panel_.get());
  form_page_ = new FormPage(*this, panel_.get());
  settings_page_ = new SettingsPage(*this, panel_.get());
  list_page_->setObjectName("list_page");
  form_page_->setObjectName("form_page");
  settings_page_->setObjectName("settings_page");
  form_page_->hide();
  settings_page_->hide();
  panel_->set_page(list_page_, 400);

  StatusIconActions actions;
  actions.toggle_panel = [this] { toggle_panel(); };
  actions.close_panel = [this] { close_panel(); };
  actions.open_panel = [this] { show_panel(); };
  actions.open_settings = [this] { open_settings(); };
  actions.form_open = [this] { return form_open_; };
  actions.system_action = [](const QString& action) {
    bb::services::system_menu_action(action);
  };
  actions.quit = [this] { quit(); };
  status_icon_ = std::make_unique<StatusIcon>(std::move(actions));
  // The panel hid when the import dialog took the focus; the import's answer (a refusal, or the
  // new sound) is shown on the settings page.
  bb::services::on_sound_dialog_closed([this] {
    open_settings();
    show_panel();
  });
  panel_->set_tray_available(status_icon_->host_available());
  connect(status_icon_.get(), &StatusIcon::host_changed, this, [this](bool available) {
    panel_->set_tray_available(available);
    // The notice of a window without a tray takes room from the page: the list and the settings
    // fit themselves again. An open form keeps its layout; the panel scrolls it if need be.
    if (settings_open_) {
      settings_page_->draw();
    } else if (!form_open_) {
      list_page_->draw();
    }
  });

  if (std::getenv("BBL_DIAGNOSTICS") != nullptr) {
    connect(panel_.get(), &PanelWindow::painted_after_opening, this, [this] {
      if (!click_clock_.isValid()) return;
      std::fprintf(stderr, "brookbell: panel painted %lld ms after the click\n",
                   static_cast<long long>(click_clock_.elapsed()));
      click_clock_.invalidate();
    });
  }
}

Controller::~Controller() = default;

void Controller::launch() {
  status_icon_->show();
  bb::services::system_setup();
  status_icon_->update(state_);
  // The tray host embeds the icon a moment after it is shown; the panel opens beside it once its
  // place is known, or after a short while at the screen's corner.
  if (!status_icon_->host_available() || status_icon_->tray() == nullptr) {
    show_panel();
    return;
  }
  QElapsedTimer waited;
  waited.start();
  auto* poll = new QTimer(this);
  poll->setInterval(25);
  connect(poll, &QTimer::timeout, this, [this, poll, waited] {
    if (!icon_placed() && waited.elapsed() < kIconPlacementWaitMs) return;
    poll->deleteLater();
    show_panel();
  });
  poll->start();
}

bool Controller::icon_placed() const {
  const QRect geometry = status_icon_->geometry();
  return !geometry.isEmpty() && geometry.topLeft() != QPoint(0, 0);
}

void Controller::shut_down() {
  status_icon_->stop_animation();
  bb::services::system_shutdown();
}

void Controller::render(const QJsonObject& view) {
  if (view == state_) return;
  const bool language_changed = language_of(view) != language_of(state_);
  const QByteArray language = language_of(view).toUtf8();
  bbl_set_language(language.constData());
  state_ = view;
  status_icon_->update(state_);
  if (language_changed) panel_->refresh_texts();
  list_page_->forget_missing_expanded();
  if (settings_open_) {
    if (language_changed) {
      settings_page_->draw();
    } else {
      settings_page_->update_values();
    }
  } else if (form_open_) {
    form_page_->update_interval_hint();
  } else if (panel_->isVisible()) {
    draw_list();
  }
}

void Controller::branches_result(const QJsonObject& answer) { form_page_->branches_result(answer); }

void Controller::form_result(const QJsonObject& answer) { form_page_->form_result(answer); }

void Controller::show_monitor(const QString& id) {
  if (!id.isEmpty()) settings_open_ = false;
  if (form_open_ && !form_page_->saving()) {
    form_open_ = false;
    form_page_->discard();
    status_icon_->refresh_menu();
  }
  list_page_->show_monitor(id);
  if (!form_open_) draw_list();
  show_panel();
  if (std::getenv("BBL_DIAGNOSTICS") != nullptr && panel_->isVisible()) {
    send_to_core({{"type", "panel_shown_monitor"}, {"id", id}});
  }
}

void Controller::toggle_panel() {
  click_clock_.start();
  // Hosts that speak StatusNotifierItem do not tell where the icon is; on X11 the pointer is still
  // over it. Wayland gives no global pointer position, and there the compositor places the panel.
  click_point_.reset();
  if (on_x11()) click_point_ = QCursor::pos();
  // A click on the icon while the panel was open first took the focus from it, which hid it.
  const bool hidden_by_this_click = panel_->take_hidden_by_focus_loss();
  if (panel_->isVisible() || hidden_by_this_click) {
    close_panel();
  } else {
    show_panel();
  }
}

void Controller::quit() {
  send_to_core({{"type", "quit"}});
  QTimer::singleShot(kQuitDelayMs, qApp, [] { QApplication::quit(); });
}

QJsonObject Controller::monitor(const QString& id) const {
  for (const QJsonValue& value : state_.value("monitors").toArray()) {
    QJsonObject candidate = value.toObject();
    if (!id.isEmpty() && string_or_empty(candidate, "id") == id) return candidate;
  }
  return {};
}

void Controller::send_to_core(const QJsonObject& message) { bb::desktop::send_to_core(message); }

void Controller::open_form(const QJsonObject& monitor) {
  settings_open_ = false;
  form_open_ = true;
  status_icon_->refresh_menu();
  show_page(form_page_);
  form_page_->open(monitor);
}

void Controller::close_form() {
  form_open_ = false;
  status_icon_->refresh_menu();
  draw_list();
}

void Controller::open_settings() {
  if (form_open_) return;
  if (!settings_open_) {
    settings_open_ = true;
    show_page(settings_page_);
    settings_page_->draw();
  }
  send_to_core({{"type", "refresh_settings"}});
  if (!panel_->isVisible()) show_panel();
}

void Controller::back_from_settings() {
  settings_open_ = false;
  draw_list();
}

void Controller::page_height_changed(int height) {
  panel_->set_page(panel_->page(), height);
}

int Controller::page_room() const { return panel_->page_room(); }

bool Controller::panel_visible() const { return panel_->isVisible(); }

void Controller::show_panel() {
  if (!panel_->isVisible()) {
    if (!settings_open_ && !form_open_) draw_list();
    panel_->open_beside(status_icon_->geometry(), click_point_);
    click_point_.reset();
  } else {
    panel_->raise();
    panel_->activateWindow();
  }
  if (panel_->isVisible()) send_to_core({{"type", "panel_opened"}});
  bbl_refresh_notification_settings();
}

void Controller::close_panel() { panel_->hide(); }

void Controller::draw_list() {
  show_page(list_page_);
  list_page_->draw();
}

void Controller::show_page(QWidget* page) {
  if (panel_->page() == page) return;
  panel_->set_page(page, page->height() > 0 ? page->height() : 400);
}

}  // namespace bb::desktop
