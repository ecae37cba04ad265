/*
 * Builds the settings page and keeps it in step with the view model. draw throws away the old
 * frame and builds header, scroll area, cards and footer anew, after which update_values fills
 * them in. Later changes go through update_values alone, which passes the settings to the cards
 * and then calls layout_content, because card heights and the error text decide where the lower
 * parts sit. The member pointers to controls refer to the current frame and are set again on every
 * build.
 */
#include "frontend/desktop/settings_page.h"

#include <QApplication>
#include <QDesktopServices>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/panel_context.h"
#include "frontend/desktop/settings_actions.h"
#include "frontend/desktop/settings_controls.h"
#include "frontend/desktop/settings_general_card.h"
#include "frontend/desktop/settings_menu_bar_card.h"
#include "frontend/desktop/settings_sound_card.h"
#include "frontend/desktop/settings_ssh_card.h"
#include "frontend/desktop/settings_values.h"
#include "frontend/services/desktop_services.h"
#include "frontend/services/sandbox_access.h"

namespace bb::desktop {

namespace {

constexpr int page_width = kPanelWidth;

QLabel* add_section_title(const QString& title, int y, QWidget* content) {
  return make_label(content, title, QRect(24, y, 370, 20), 12, Tone::secondary);
}

}  // namespace

SettingsPage::SettingsPage(PanelContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {}

// Uses the same sum as draw, so the height can be known without building the page.
int SettingsPage::page_height(int page_room) {
  return settings_scroll_height(page_room) + settings_page_chrome_height;
}

void SettingsPage::draw() {
  // Built again for a new language: the keyboard stays on the control it was on (the language
  // menu); on opening it starts on the back button.
  const QWidget* focused = QApplication::focusWidget();
  // The name has to be copied before the frame is deleted, since the focused control goes with it.
  // Focus outside this page gives an empty name.
  const QString focused_name = isAncestorOf(focused) ? focused->objectName() : QString();
  // Takes the scroll area, cards and footer with it, as they are its descendants. On the first
  // call the pointer is null and nothing happens.
  delete frame_;
  const int scroll_height = settings_scroll_height(context_.page_room());
  build_frame(scroll_height);
  update_values();
  frame_->show();
  // The lookup covers the whole tree by object name, so names should stay unique within the page.
  // A control that was not built this time falls back to the back button.
  QWidget* focus = focused_name.isEmpty() ? nullptr : frame_->findChild<QWidget*>(focused_name);
  if (focus == nullptr) focus = frame_->findChild<QWidget*>(QStringLiteral("back"));
  focus->setFocus(Qt::OtherFocusReason);
  // The back button and the footer lie outside the scroll area and need no scrolling.
  if (scroll_->isAncestorOf(focus)) scroll_->ensureWidgetVisible(focus);
  resize(page_width, scroll_height + settings_page_chrome_height);
  context_.page_height_changed(scroll_height + settings_page_chrome_height);
}

void SettingsPage::build_frame(int scroll_height) {
  frame_ = new QWidget(this);
  frame_->setGeometry(0, 0, page_width, scroll_height + settings_page_chrome_height);
  add_header(frame_, BBLL("设置"));

  auto* back = new QPushButton(frame_);
  back->setGeometry(12, 10, 30, 29);
  back->setObjectName(QStringLiteral("back"));
  back->setFlat(true);
  follow_palette(back, [back](const QPalette& palette) {
    back->setIcon(chevron_left_symbol(palette.color(QPalette::WindowText), 18));
  });
  back->setIconSize(QSize(18, 18));
  back->setAccessibleName(BBLL("返回"));
  back->setToolTip(BBLL("返回"));
  // Escape triggers the button's click, so key and mouse leave the page through the same handler.
  back->setShortcut(QKeySequence(Qt::Key_Escape));
  set_palette_style(back, QStringLiteral("QPushButton { border: none; background: transparent; }"
                                         "QPushButton:focus { background: {midlight};"
                                         " border-radius: 6px; }"));
  connect(back, &QPushButton::clicked, this, [this] { context_.back_from_settings(); });

  scroll_ = make_page_scroll_area(frame_, QRect(0, 49, page_width, scroll_height),
                                  QStringLiteral("settings_scroll"));
  build_content();
  // content_ is created without a parent; from here on the scroll area owns it, and deleting the
  // frame deletes it too.
  scroll_->setWidget(content_);
  // Has to follow setWidget, which switches the automatic background fill on.
  content_->setAutoFillBackground(false);

  add_separator(frame_, scroll_height + 49, page_width);
  build_footer(scroll_height);
}

// Places the footer relative to the scroll height h: the separator is at h + 49 and everything
// here starts just below it. Without a website, neither the website button nor the privacy button
// is made.
void SettingsPage::build_footer(int scroll_height) {
  const int h = scroll_height;
  QLabel* version = make_label(frame_, QStringLiteral("Brookbell " BROOKBELL_VERSION),
                               QRect(20, h + 53, 165, 17), 10, Tone::tertiary);
  version->setTextInteractionFlags(Qt::NoTextInteraction);
  version->setObjectName(QStringLiteral("app_version"));

  const QString website = product_website();
  if (!website.isEmpty()) {
    TintedButton* website_button = make_tinted_button(website_host(website), Tone::blue, 10, frame_);
    website_button->setGeometry(16, h + 71, 180, 22);
    website_button->setObjectName(QStringLiteral("open_website"));
    website_button->setToolTip(website);
    website_button->set_alignment(Qt::AlignLeft);
    connect(website_button, &QPushButton::clicked, this,
            [website] { QDesktopServices::openUrl(QUrl(website)); });

    TintedButton* privacy_button = make_tinted_button(BBLL("隐私政策"), Tone::blue, 10, frame_);
    privacy_button_ = privacy_button;
    privacy_button_->setGeometry(224, h + 73, 181, 22);
    privacy_button_->setObjectName(QStringLiteral("open_privacy_policy"));
    privacy_button->set_alignment(Qt::AlignRight);
    // Reads the address from the tooltip at the time of the click, so it follows the language that
    // update_values last applied.
    connect(privacy_button_, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl(privacy_button_->toolTip())); });
  } else {
    // Clears the pointer left from an earlier build; update_values tests it before use.
    privacy_button_ = nullptr;
  }

  TintedButton* quit = make_tinted_button(BBLL("退出 Brookbell"), Tone::secondary, 11, frame_);
  follow_palette(quit, [quit](const QPalette& palette) {
    quit->setIcon(power_symbol(tone_color(palette, Tone::secondary), 12));
  });
  quit->setIconSize(QSize(12, 12));
  quit->setGeometry(224, h + 50, 181, 23);
  quit->setObjectName(QStringLiteral("quit"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setAccessibleName(BBLL("退出 Brookbell"));
  quit->set_alignment(Qt::AlignRight);
  connect(quit, &QPushButton::clicked, this, [this] { context_.quit(); });
}

// Creates the cards from top to bottom. Sections down to the menu bar card have fixed positions;
// those after it start at a provisional 0, because that card's height varies, and layout_content
// places them.
void SettingsPage::build_content() {
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("settings_content"));
  // Given to cards whose clicks must first restore the stored values. It captures the page, not a
  // card, and runs a full update.
  const auto refresh = [this] { update_values(); };

  add_section_title(BBLL("通用"), 16, content_);
  general_card_ = new GeneralSettingsCard(context_, content_);
  general_card_->move(16, 40);

  add_section_title(BBLL("提示音"), 280, content_);
  sound_card_ = new SoundSettingsCard(context_, refresh, content_);
  sound_card_->move(16, 302);

  add_section_title(BBLL("菜单栏"), 451, content_);
  menu_bar_card_ = new MenuBarSettingsCard(context_, refresh, content_);
  menu_bar_card_->move(16, 473);

  notification_heading_ = add_section_title(BBLL("系统通知"), 0, content_);
  notification_heading_->setObjectName(QStringLiteral("notification_heading"));
  notification_card_ = new CardView(content_);
  notification_card_->setObjectName(QStringLiteral("notification_settings_card"));
  notification_card_->resize(388, 89);
  notification_state_ = make_label(notification_card_, QString(), QRect(14, 12, 360, 20), 11,
                                   Tone::secondary);
  notification_state_->setObjectName(QStringLiteral("notification_state"));
  auto* test_button =
      make_tinted_button(BBLL("发送测试通知"), Tone::blue, 12, notification_card_);
  test_button->setGeometry(10, 43, 182, 28);
  test_button->setObjectName(QStringLiteral("test_notification"));
  auto* open_button =
      make_tinted_button(BBLL("打开通知设置"), Tone::blue, 12, notification_card_);
  open_button->setGeometry(195, 43, 182, 28);
  open_button->setObjectName(QStringLiteral("open_notification_settings"));
  open_button->setVisible(bb::services::notification_settings_available());
  for (QPushButton* button : {test_button, open_button}) {
    connect(button, &QPushButton::clicked, this,
            [this, button] { run_settings_action(context_, button->objectName()); });
  }

  // Outside sandboxed builds both pointers are null, which layout_content takes as having no SSH
  // section.
  if (bb::services::sandboxed_build()) {
    ssh_heading_ = add_section_title(BBLL("SSH 配置"), 0, content_);
    ssh_card_ = new SshSettingsCard(
        [this](std::optional<QString> message) { show_ssh_selection_message(std::move(message)); },
        content_);
  } else {
    ssh_heading_ = nullptr;
    ssh_card_ = nullptr;
  }

  error_label_ = make_label(content_, QString(), QRect(24, 0, 372, 0), 12, Tone::red);
  error_label_->setObjectName(QStringLiteral("settings_error"));
}

void SettingsPage::update_values() {
  // Allows updates to arrive before the page was first drawn.
  if (frame_ == nullptr) return;
  const QJsonObject& view = context_.state();
  const QJsonObject settings = view.value(QLatin1String("settings")).toObject();
  general_card_->update_values(settings);
  sound_card_->update_values(settings);
  menu_bar_card_->update_values(settings);
  notification_state_->setText(
      notification_state_text(settings.value(QLatin1String("notification_status")).toString()));
  const QString error = settings_error_text(view);
  // Repeated updates with the same error do not scroll again. Once the error has been cleared,
  // shown_error_ is empty, so the same text coming back counts as new.
  const bool new_error = !error.isEmpty() && error != shown_error_;
  shown_error_ = error;
  error_label_->setText(error);
  if (privacy_button_ != nullptr) {
    privacy_button_->setToolTip(privacy_address(
        product_website(), privacy_language(settings.value(QLatin1String("language")).toString(),
                                            QString::fromUtf8(system_language()))));
  }
  // Comes after the cards and the error text are updated, as it reads the menu bar card's extra
  // height and the label's text, and before the scrolling below, which needs the label's final
  // position.
  layout_content();
  // A new message sits at the end of the page, often below the fold: bring it into view.
  if (new_error) scroll_->ensureWidgetVisible(error_label_, 0, 12);
}

// Stacks the sections below the menu bar card; e is how much that card has grown. At e = 0 the
// card ends at 473 + 108 = 581, the heading follows at 595, the notification card runs from 617 to
// 706, and the content is 732 high. With e = 244 all of these lower positions move down by 244.
void SettingsPage::layout_content() {
  const int e = menu_bar_card_->extra_height();
  notification_heading_->move(24, e + 595);
  notification_card_->move(16, e + 617);
  int s = 0;
  if (ssh_card_ != nullptr) {
    ssh_heading_->move(24, e + 720);
    ssh_card_->move(16, e + 742);
    // The card lies 22 below its heading, and the other 14 of the 36 separate it from the error
    // label. Its height is known only after this call, as its texts wrap.
    s = ssh_card_->update_values(ssh_selection_message_) + 36;
  }
  const QString error = error_label_->text();
  const int r = error.isEmpty() ? 0 : text_height(error, 374, 12);
  error_label_->setGeometry(24, e + 720 + s, 372, r);
  error_label_->setVisible(r > 0);
  // The scroll area keeps its position, clamped to the new height by the scroll bar.
  content_->resize(page_width, e + 732 + s + r);
}

void SettingsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (is_palette_change(*event)) restyle(*this);
}

// An empty optional removes the message. The full update is needed because the message can change
// the card's height and so move the error label and the end of the page.
void SettingsPage::show_ssh_selection_message(std::optional<QString> message) {
  ssh_selection_message_ = std::move(message);
  update_values();
}

}  // namespace bb::desktop
