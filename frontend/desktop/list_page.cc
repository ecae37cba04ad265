#include "frontend/desktop/list_page.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QDateTime>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>

#include <algorithm>

#include "frontend/desktop/card_actions.h"
#include "frontend/desktop/catalog.h"
#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/page_colors.h"
#include "frontend/desktop/text_helpers.h"
#include "frontend/desktop/list_helpers.h"
#include "frontend/desktop/monitor_card.h"
#include "frontend/desktop/panel_context.h"
#include "frontend/desktop/repository_groups.h"
#include "frontend/desktop/symbols.h"
#include "frontend/services/desktop_services.h"

namespace bb::desktop {
namespace {

constexpr int kWidth = 420;
constexpr qint64 kDayCheckMs = 5 * 60 * 1000;

}  // namespace

ListPage::ListPage(PanelContext& context, QWidget* parent)
    : QWidget(parent), context_(context), day_timer_(new QTimer(this)) {
  build_chrome();
  day_timer_->setSingleShot(true);
  connect(day_timer_, &QTimer::timeout, this, [this] {
    if (!isVisible()) return;
    if (QDate::currentDate() != drawn_day_) draw();
    watch_for_next_day();
  });
}

void ListPage::watch_for_next_day() {
  const QDateTime now = QDateTime::currentDateTime();
  const qint64 to_midnight = now.msecsTo(now.date().addDays(1).startOfDay());
  // The timer's clock stands still while the machine sleeps and the time zone may change, so
  // it looks again at least every few minutes.
  day_timer_->start(static_cast<int>(std::clamp<qint64>(to_midnight + 500, 500, kDayCheckMs)));
}

void ListPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown after a day or more hidden: the cards still carry the old day's dates.
  if (drawn_day_.isValid() && QDate::currentDate() != drawn_day_) draw();
  watch_for_next_day();
  // Back from the form or the settings, the keyboard returns to where it left the list.
  QWidget* target = focus_before_hiding_;
  if (target == nullptr || !target->isVisibleTo(this)) target = add_button_;
  target->setFocus(Qt::OtherFocusReason);
}

void ListPage::hideEvent(QHideEvent* event) {
  QWidget* focused = QApplication::focusWidget();
  focus_before_hiding_ = isAncestorOf(focused) ? focused : nullptr;
  QWidget::hideEvent(event);
  day_timer_->stop();
}

void ListPage::build_chrome() {
  header_ = add_header(this, QStringLiteral("Brookbell"));

  settings_button_ = new FlatButton(this);
  settings_button_->setObjectName(QStringLiteral("settings_button"));
  settings_button_->setGeometry(375, 10, 29, 29);
  follow_palette(settings_button_, [button = settings_button_](const QPalette& palette) {
    button->setIcon(symbol_icon(Symbol::gear, tone_color(palette, Tone::secondary), 18));
  });
  settings_button_->setIconSize(QSize(18, 18));
  connect(settings_button_, &QPushButton::clicked, this, [this] { context_.open_settings(); });

  // Placed by draw().
  list_scroll_ = make_page_scroll_area(this, QRect(), QStringLiteral("monitor_list"));
  list_content_ = new QWidget;
  list_scroll_->setWidget(list_content_);
  // setWidget turns background filling on; the cards lie on the panel itself, whose border a
  // filled list would paint over.
  list_content_->setAutoFillBackground(false);
  error_label_ = make_label(list_content_, QString(), QRect(20, 12, 380, 17), 12, Tone::red);
  error_label_->setObjectName(QStringLiteral("list_error"));
  empty_label_ = make_label(list_content_, QString(), QRect(24, 34, 372, 28), 13, Tone::secondary);
  empty_label_->setObjectName(QStringLiteral("empty_state"));

  separator_ = add_separator(this, 0, kWidth);

  add_button_ = make_flat_button(this, QString(), QRect(60, 0, 300, 28));
  add_button_->setObjectName(QStringLiteral("add_monitor"));
  set_tone(add_button_, Tone::blue);
  connect(add_button_, &QPushButton::clicked, this, [this] { context_.open_form(QJsonObject()); });
  // The page's main action: Return presses it when it has the focus, as Space does.
  add_button_->setAutoDefault(true);

  banner_ = make_flat_button(this, QString(), QRect(15, 0, 390, 25));
  banner_->setObjectName(QStringLiteral("notification_banner"));
  banner_->setFont(system_font(11));
  set_tone(banner_, Tone::secondary);
  connect(banner_, &QPushButton::clicked, this,
          [] { services::system_menu_action(QStringLiteral("open_notification_settings")); });
}

QList<MonitorCard*> ListPage::cards() const {
  QList<MonitorCard*> result;
  for (const QPointer<MonitorCard>& card : order_) {
    if (card) result.append(card.data());
  }
  return result;
}

void ListPage::draw() {
  const QJsonObject& state = context_.state();
  const QJsonObject settings = state.value(QStringLiteral("settings")).toObject();
  const QString language = string_or_empty(settings, QStringLiteral("language"));
  const QJsonValue limit = settings.value(QStringLiteral("history_limit"));
  const int history_limit = limit.isDouble() ? limit.toInt() : 0;
  drawn_day_ = QDate::currentDate();

  // 1. Where the open history was scrolled to, unless it is to start at the top.
  std::optional<int> history_position;
  for (MonitorCard* card : cards()) {
    if (card->history_scroll() != nullptr && !reset_history_scroll_) {
      history_position = card->history_scroll()->verticalScrollBar()->value();
    }
  }
  const bool reset = reset_history_scroll_;
  reset_history_scroll_ = false;

  // 2. Error line.
  int y = 12;
  const QString error = elide_long_words(BBLL(string_or_empty(state, QStringLiteral("error"))),
                                         system_font(12), 380);
  error_label_->setVisible(!error.isEmpty());
  if (!error.isEmpty()) {
    const int h = text_height(error, 380, 12);
    error_label_->setText(error);
    error_label_->setGeometry(20, 12, 380, h);
    y = h + 24;
  }

  // 3. Empty state.
  const QJsonValue monitors = state.value(QStringLiteral("monitors"));
  const bool empty = monitors.toArray().isEmpty();
  empty_label_->setVisible(empty);
  if (empty) {
    empty_label_->setText(BBLL("添加仓库，监控远端分支的新提交"));
    empty_label_->setGeometry(24, y + 22, 372, 28);
    y += 94;
  }

  // 4. Cards, reused when nothing they show has changed.
  const CardHandlers handlers{
      [this](const QString& id) { toggle_row(id); },
      [this](const QString& id) { row_action(id, QStringLiteral("pin")); },
      [this](const QString& id, const QString& action) { row_action(id, action); }};
  QHash<QString, BuiltCard> kept;
  QList<QPointer<MonitorCard>> order;
  // Kept cards whose former places no longer increase mean the order changed.
  bool reordered = false;
  qsizetype last_place = -1;
  QHash<const MonitorCard*, qsizetype> former_place;
  for (qsizetype i = 0; i < order_.size(); ++i) {
    if (order_[i]) former_place.insert(order_[i].data(), i);
  }
  QWidget* previous_focus = settings_button_;
  for (const QJsonObject& group : repository_groups(monitors, expanded_id_)) {
    const QString id = string_or_empty(group, QStringLiteral("id"));
    const bool expanded = !expanded_id_.isEmpty() && id == expanded_id_;
    const BuiltCard inputs{nullptr, group, expanded, language, history_limit, current_language(), drawn_day_};
    BuiltCard built = cards_.take(id);
    MonitorCard* card = built.card.data();
    const bool fresh = card == nullptr || !built.same_inputs(inputs);
    if (fresh) {
      if (card != nullptr) {
        card->hide();
        card->deleteLater();
      }
      card = new MonitorCard(list_content_, group, expanded, language, history_limit, handlers);
      card->show();
    } else {
      // A kept card out of its former order means Tab must be threaded through all cards again.
      const qsizetype place = former_place.value(card, -1);
      reordered = reordered || place < last_place;
      last_place = place;
    }
    card->move(12, y);
    y += card->card_height() + 12;
    BuiltCard entry = inputs;
    entry.card = card;
    kept.insert(id, entry);
    order.append(card);
    // Tab follows the cards from top to bottom; a kept card keeps its own order inside, so only
    // new cards (or all, after a reordering) are threaded in.
    const QList<QWidget*> chain = card->focus_chain();
    if (fresh || reordered) {
      for (QWidget* control : chain) {
        setTabOrder(previous_focus, control);
        previous_focus = control;
      }
    } else if (!chain.isEmpty()) {
      previous_focus = chain.back();
    }
  }
  for (const BuiltCard& stale : std::as_const(cards_)) {
    if (stale.card) {
      stale.card->hide();
      stale.card->deleteLater();
    }
  }
  cards_ = kept;
  order_ = order;

  // 5. Page size.
  const int content_height = y;
  // The banner leads to the desktop's notification settings, so it shows only where there are some.
  const bool banner = state.value(QStringLiteral("notification_disabled")).toBool() &&
                      services::notification_settings_available();
  const int chrome_height = 49 + 48 + (banner ? 28 : 0);
  // The page grows with the list until it would reach past the screen, where its add button and
  // the tray icon would be out of reach; from there on the list scrolls.
  const int list_height = height_that_fits(std::max(content_height, 310), chrome_height, 310,
                                           context_.page_room());
  page_height_ = list_height + chrome_height;

  // 6. Page content.
  list_content_->resize(kWidth, content_height);
  list_scroll_->setGeometry(0, 49, kWidth, list_height);
  const QString settings_label = BBLL("设置");
  settings_button_->setToolTip(settings_label);
  settings_button_->setAccessibleName(settings_label);
  separator_->setGeometry(0, list_height + 49, kWidth, 1);
  add_button_->setText(BBLL("＋ 添加监控"));
  add_button_->move(60, list_height + 59);
  banner_->setVisible(banner);
  banner_->setText(BBLL("通知未开启 · 去设置"));
  banner_->move(15, list_height + 90);
  setTabOrder(previous_focus, add_button_);
  setTabOrder(add_button_, banner_);

  // The expanded history keeps its place across renders, clamped to its new length.
  for (MonitorCard* card : cards()) {
    if (QScrollArea* scroll = card->history_scroll()) {
      QScrollBar* bar = scroll->verticalScrollBar();
      if (reset) {
        bar->setValue(0);
      } else if (history_position) {
        bar->setValue(std::clamp(*history_position, bar->minimum(), bar->maximum()));
      }
    }
  }

  resize(kWidth, page_height_);
  context_.page_height_changed(page_height_);
  if (isVisible()) watch_for_next_day();
}

void ListPage::show_monitor(const QString& id) {
  expanded_id_ = id;
  reset_history_scroll_ = true;
  request_history();
}

void ListPage::forget_missing_expanded() {
  if (!expanded_id_.isEmpty() && context_.monitor(expanded_id_).isEmpty()) expanded_id_.clear();
}

void ListPage::toggle_row(const QString& id) {
  expanded_id_ = id == expanded_id_ ? QString() : id;
  reset_history_scroll_ = true;
  if (!expanded_id_.isEmpty()) request_history();
  draw();
  // Keep the keyboard on the card that was just toggled.
  for (MonitorCard* card : cards()) {
    if (card->id() == id) card->toggle_button()->setFocus(Qt::OtherFocusReason);
  }
}

void ListPage::request_history() {
  const QJsonObject expanded = context_.monitor(expanded_id_);
  if (expanded.isEmpty()) return;
  const QString path = string_or_empty(expanded, QStringLiteral("path"));
  for (const QJsonValue& value : context_.state().value(QStringLiteral("monitors")).toArray()) {
    const QJsonObject monitor = value.toObject();
    if (string_or_empty(monitor, QStringLiteral("path")) == path) {
      context_.send_to_core(
          {{"type", "history"}, {"id", string_or_empty(monitor, QStringLiteral("id"))}});
    }
  }
}

void ListPage::row_action(const QString& id, const QString& action) {
  if (action == QLatin1String("edit")) {
    context_.open_form(context_.monitor(id));
  } else if (action == QLatin1String("remove")) {
    confirm_remove(id);
  } else {
    send_card_action(id, action);
  }
}

void ListPage::send_card_action(const QString& id, const QString& action) {
  // The card as last drawn: what the user saw is what the action is for.
  const auto built = cards_.constFind(id);
  if (built == cards_.constEnd()) return;
  for (const QJsonObject& message : card_action_messages(built->group, action)) context_.send_to_core(message);
}

void ListPage::confirm_remove(const QString& id) {
  auto* box = new QMessageBox(window());
  box->setObjectName(QStringLiteral("remove_confirmation"));
  box->setIcon(QMessageBox::Warning);
  box->setText(BBLL("移除这项监控？"));
  box->setInformativeText(BBLL("只停止监控，不会删除本地仓库。"));
  QPushButton* cancel = box->addButton(BBLL("取消"), QMessageBox::RejectRole);
  QPushButton* remove = box->addButton(BBLL("移除"), QMessageBox::DestructiveRole);
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [this, box, remove, id] {
    if (box->clickedButton() == remove) send_card_action(id, QStringLiteral("remove"));
  });
  box->open();
}

void ListPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (is_palette_change(*event)) restyle(*this);
}

void ListPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    context_.close_panel();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace bb::desktop
