/*
 * Builds one repository card at fixed pixel positions, 396 wide, and computes its height from its
 * content. The constructor makes the toggle button first, then the header, then either the
 * collapsed rows or the expanded history; the header also records where the status badge starts,
 * which the collapsed rows need to size the first summary. Most texts are transparent to the
 * mouse, so clicks and tooltips land on the toggle button beneath them. User input leaves the card
 * through copies of the handlers, called with the card's id. The free height functions repeat the
 * collapsed layout's arithmetic without creating widgets, so the two must change together.
 */
#include "frontend/desktop/monitor_card.h"

#include <QJsonArray>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>

#include "frontend/desktop/accessible_hiding.h"
#include "frontend/desktop/catalog.h"
#include "frontend/desktop/list_helpers.h"
#include "frontend/desktop/plain_tool_tips.h"
#include "frontend/desktop/relative_date.h"
#include "frontend/desktop/symbols.h"
#include "frontend/desktop/timeline.h"

namespace bb::desktop {
namespace {

const QString kId = QStringLiteral("id");

// A missing or non-object value gives an empty object here, so callers can read its fields without
// checking; has_latest_commit tells the two cases apart.
QJsonObject latest_commit(const QJsonObject& monitor) {
  return monitor.value(QStringLiteral("latest_commit")).toObject();
}

bool has_latest_commit(const QJsonObject& monitor) {
  return monitor.value(QStringLiteral("latest_commit")).isObject();
}

// The first line of the latest commit, or what stands in for it.
QString summary_of(const QJsonObject& monitor, bool group_loading) {
  // A commit wins even while the group is loading; the loading text appears only when there is no
  // commit to show yet.
  if (has_latest_commit(monitor)) return first_line(shown_message(latest_commit(monitor)));
  return group_loading ? BBLL("正在读取…") : BBLL("暂无提交");
}

// Keeps the widget out of the way of clicks: the toggle button under it takes them.
template <typename Widget>
Widget* passive(Widget* widget) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  return widget;
}

}  // namespace

ToggleButton::ToggleButton(QWidget* parent) : QPushButton(parent) {
  setFlat(true);
  // Keeps the button from becoming a dialog's default button, which Enter would press from
  // elsewhere.
  setAutoDefault(false);
  setFocusPolicy(Qt::StrongFocus);
  leave_tool_tips_to(*this);
}

// The area is in the button's coordinates. Callers pass card coordinates, which agree because the
// button sits at the card's origin.
void ToggleButton::add_tooltip_area(const QRect& area, const QString& tooltip) {
  tooltip_areas_.append({area, tooltip});
}

bool ToggleButton::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // The first area containing the pointer wins, so where areas overlap, the one added earlier is
    // shown. Outside them the card's own tooltip is used, and without one the base class decides.
    for (const auto& [area, tooltip] : std::as_const(tooltip_areas_)) {
      if (area.contains(help->pos())) {
        show_plain_tool_tip(*this, *help, tooltip, area);
        return true;
      }
    }
    if (!toolTip().isEmpty()) {
      show_plain_tool_tip(*this, *help, toolTip(), QRect());
      return true;
    }
  }
  return QPushButton::event(event);
}

void ToggleButton::paintEvent(QPaintEvent*) {
  // Invisible except for a focus outline, so keyboard users see which card they are on.
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is 2 wide and centred on its path, so the inset of 1.5 keeps the outer edge half a
  // pixel inside the button and the outline is not clipped.
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 9, 9);
}

void ToggleButton::keyPressEvent(QKeyEvent* event) {
  // Space already presses a button in the base class. animateClick shows the press and emits
  // clicked a moment later from the event loop, so the toggle handler does not run inside this key
  // event.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    animateClick();
    return;
  }
  QPushButton::keyPressEvent(event);
}

ActionsButton::ActionsButton(QWidget* parent) : QToolButton(parent) {
  setText(QStringLiteral("⋯"));
  setAutoRaise(true);
  setPopupMode(QToolButton::InstantPopup);
}

void ActionsButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // Only the copy used for drawing loses these flags. The button keeps its menu, and InstantPopup
  // still opens it on a click.
  option.features &= ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup);
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

QList<QWidget*> MonitorCard::focus_chain() const {
  QList<QWidget*> chain;
  // findChildren follows the order of the child widgets, so Tab order comes from the order in
  // which the constructor and its helpers create the controls. Creating a control earlier or later
  // moves its Tab stop.
  for (QWidget* widget : findChildren<QWidget*>()) {
    // The bit test accepts StrongFocus, which includes TabFocus, and drops ClickFocus. isHidden
    // rather than isVisible is asked so that a card not yet on screen still reports its controls.
    if ((widget->focusPolicy() & Qt::TabFocus) != 0 && !widget->isHidden()) chain.append(widget);
  }
  return chain;
}

QString collapsed_status_text(const QJsonObject& group) {
  const QString status = string_or_empty(group, QStringLiteral("status"));
  // The width 340 and font size 11 must match those in collapsed_status_height and
  // build_collapsed, or the text would be fitted to one size and measured or drawn at another.
  return status.isEmpty() ? QString() : fit_lines(BBLL(status), system_font(11), 340, 3);
}

int collapsed_status_height(const QString& text) {
  if (text.isEmpty()) return 0;
  // One line is 19 high, as designed; a longer status wraps.
  if (QFontMetrics(system_font(11)).horizontalAdvance(text) <= 340) return 19;
  return text_height(text, 340, 11);
}

int collapsed_card_height(const QJsonObject& group, const QString& status_text) {
  const QJsonArray members = group.value(QStringLiteral("members")).toArray();
  // Each member takes a row of 100, and a group without members still gets one row: one member
  // gives 144, two give 244. A one-line status then adds 19 + 5, making 168 and 268.
  int height = 100 * std::max<int>(static_cast<int>(members.size()), 1) + 44;
  // A status of one line adds 24, as designed; a longer one is shown whole, up to three lines.
  const int status_height = collapsed_status_height(status_text);
  if (status_height > 0) height += status_height + 5;
  for (const QJsonValue& member : members) {
    height += branch_line_height(branch_display_name(member.toObject()), 340) - 20;
  }
  return height;
}

MonitorCard::MonitorCard(QWidget* parent, const QJsonObject& group, bool expanded,
                         const QString& language, int history_limit, const CardHandlers& handlers)
    : CardView(parent), id_(string_or_empty(group, kId)) {
  // Set before any child exists, so the children inherit this font while they are built. The
  // parent must not be null.
  setFont(parent->font());
  // The toggle button comes first: the card's other controls lie above it and take their own
  // clicks; everything else lets clicks through to it.
  toggle_ = new ToggleButton(this);
  toggle_->setObjectName(id_);
  // The handler and id are copied into the connection because `handlers` is only a reference for
  // the length of this constructor. Calling an empty std::function throws, so the handlers must be
  // set.
  connect(toggle_, &QPushButton::clicked, this, [toggle = handlers.toggle, id = id_] { toggle(id); });
  // Must run before the body is built: build_collapsed reads badge_left_, which is set here, and
  // both need the toggle button made above.
  build_header(group, expanded, language, handlers);
  height_ = expanded ? build_expanded(group, language, history_limit, handlers)
                     : build_collapsed(group, language);
  resize(396, height_);
  // Collapsed, the whole card toggles; expanded, only the header does (the history scrolls).
  toggle_->setGeometry(0, 0, 396, expanded ? 96 : height_);
  toggle_->lower();
}

void MonitorCard::build_header(const QJsonObject& group, bool expanded, const QString& language,
                               const CardHandlers& handlers) {
  const QString name = string_or_empty(group, QStringLiteral("name"));
  const QString all_branches = string_or_empty(group, QStringLiteral("all_branches"));
  const QString status = string_or_empty(group, QStringLiteral("status"));
  const bool paused = group.value(QStringLiteral("paused")).toBool();
  const bool pinned = group.value(QStringLiteral("pinned")).toBool();
  const QJsonObject latest = latest_commit(group);
  const QString summary = summary_of(group, group.value(QStringLiteral("loading")).toBool());
  const QString author = shown_author(latest);
  const QString date = string_or_empty(latest, QStringLiteral("date"));

  toggle_->setToolTip(fill(QStringLiteral("%@ / %@\n%@\n%@\n%@"),
                           {name, all_branches, shown_message(latest), author, date}));
  // Spoken in place of the header labels, which are hidden from accessibility. Collapsed, it also
  // carries the summary, author and relative date, since nothing else announces the latest commit.
  const QString description =
      expanded ? fill(QStringLiteral("%@ / %@"), {name, branch_display_name(group)})
               : fill(BBLL("%@ / %@，%@，%@，%@"),
                             {name, all_branches, summary, author,
                              relative_commit_date(date, language)});
  toggle_->setAccessibleName(
      fill(BBLL("%@，%@历史"), {description, expanded ? BBLL("收起") : BBLL("展开")}));

  SingleLineLabel* chevron = passive(single_line_label(
      this, expanded ? QStringLiteral("⌄") : QStringLiteral("›"), QRect(13, 17, 17, 20), 17, Tone::secondary));
  chevron->setToolTip(QString());
  hide_from_accessibility(chevron);
  // 276 rather than 282 wide, so a long name ends before the pin button at 316.
  SingleLineLabel* name_label =
      passive(single_line_label(this, name, QRect(38, 17, 276, 22), 16, Tone::label, QFont::DemiBold));
  name_label->setObjectName(QStringLiteral("repository_name"));
  hide_from_accessibility(name_label);

  pin_ = new FlatButton(this);
  pin_->setObjectName(QStringLiteral("pin_indicator"));
  pin_->setGeometry(316, 12, 28, 28);
  // An icon is a finished image and does not follow the palette, so it is drawn again on each
  // change. The captured pointer stays valid because the follower is a child of the button.
  follow_palette(pin_, [pin = pin_, pinned](const QPalette& palette) {
    pin->setIcon(symbol_icon(pinned ? Symbol::pin_fill : Symbol::pin,
                             tone_color(palette, pinned ? Tone::blue : Tone::secondary), 16));
  });
  pin_->setIconSize(QSize(16, 16));
  const QString pin_tip = pinned ? BBLL("取消固定") : BBLL("固定");
  pin_->setToolTip(pin_tip);
  pin_->setAccessibleName(fill(QStringLiteral("%@ · %@"), {name, pin_tip}));
  connect(pin_, &QPushButton::clicked, this, [pin = handlers.toggle_pin, id = id_] { pin(id); });

  actions_ = new ActionsButton(this);
  actions_->setObjectName(id_);
  actions_->setGeometry(349, 12, 34, 28);
  actions_->setAccessibleName(fill(BBLL("%@的操作"), {name}));
  // setMenu does not take ownership, so the button is made the menu's parent to have it deleted
  // with the card.
  auto* menu = new QMenu(actions_);
  const auto add_item = [&](const QString& title, const QString& action) {
    QAction* item = menu->addAction(title);
    // The action name stays the same whatever the language or state; only the title switches, so
    // "pin" and "pause" each mean toggling and the handler has to know the current state.
    item->setData(action);
    connect(item, &QAction::triggered, this,
            [act = handlers.action, id = id_, action] { act(id, action); });
  };
  add_item(BBLL("编辑…"), QStringLiteral("edit"));
  add_item(pinned ? BBLL("取消固定") : BBLL("固定"), QStringLiteral("pin"));
  add_item(paused ? BBLL("恢复") : BBLL("暂停"), QStringLiteral("pause"));
  add_item(BBLL("移除…"), QStringLiteral("remove"));
  actions_->setMenu(menu);

  if (paused || !status.isEmpty()) {
    // Tested on the raw status, before BBLL translates it, so the match does not depend on the
    // display language. Paused takes precedence over it for the badge.
    const bool rewritten = status.contains(QStringLiteral("改写"));
    const QString badge = paused ? BBLL("已暂停") : rewritten ? BBLL("已改写") : BBLL("异常");
    SingleLineLabel* label = passive(single_line_label(
        this, badge, QRect(282, 46, 96, 19), 11, paused ? Tone::secondary : Tone::orange));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setObjectName(QStringLiteral("status_badge"));
    hide_from_accessibility(label);
    // The text is right-aligned in a frame ending at 378, so its left edge is 378 less its width:
    // a badge 33 wide starts at 345. The value stays 0 without a badge.
    badge_left_ = 282 + 96 - QFontMetrics(label->font()).horizontalAdvance(badge);
    label->setToolTip(BBLL(status));
    // The badge lets clicks through to the toggle button, which shows the badge's tooltip (the
    // status) over it instead of the card's.
    if (!status.isEmpty()) {
      toggle_->add_tooltip_area(label->geometry(), BBLL(status));
    }
    toggle_->setAccessibleDescription(paused ? BBLL("已暂停") : BBLL(status));
  }
}

int MonitorCard::build_collapsed(const QJsonObject& group, const QString& language) {
  const bool loading = group.value(QStringLiteral("loading")).toBool();
  const QJsonArray members = group.value(QStringLiteral("members")).toArray();
  // `m` is the top of the current row and `e` the extra height of a wrapped branch line, which
  // pushes down everything below it. With no extra height the rows start at 45, 145, 245.
  int m = 45;
  for (qsizetype i = 0; i < members.size(); ++i) {
    const QJsonObject member = members.at(i).toObject();
    const QString branch = branch_display_name(member);
    const int e = branch_line_height(branch, 340) - 20;
    const bool has_commit = has_latest_commit(member);
    // The badge sits at the right end of the first summary's line; the summary stops short of it.
    const int summary_width = i == 0 && badge_left_ > 0 ? badge_left_ - 8 - 38 : 340;
    SingleLineLabel* summary =
        passive(single_line_label(this, summary_of(member, loading), QRect(38, m + 4, summary_width, 22),
                                  13, has_commit ? Tone::label : Tone::secondary, QFont::Medium));
    summary->setObjectName(QStringLiteral("latest_summary"));
    hide_from_accessibility(summary);
    passive(branch_line(this, branch, 38, m + 35, 340, e + 20));
    if (has_commit) commit_meta_line(this, latest_commit(member), language, 38, m + e + 71, 340);
    // Drawn between rows only; the separator lies 4 above the next row's top.
    if (i + 1 < members.size()) add_separator(this, m + e + 96, 396);
    m += e + 100;
  }
  // Also covers direct child labels that were not wrapped in passive one by one, so that none of
  // them blocks a click on the card.
  for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) passive(label);

  const QString status = string_or_empty(group, QStringLiteral("status"));
  // Fitting the status into its lines is the costly part of a card's layout: done once.
  const QString shown = collapsed_status_text(group);
  if (!status.isEmpty()) {
    // `m` is now just past the last row. For one plain member the frame starts at 145 and, one
    // line high, ends at 164 in a card of 168.
    const QRect frame(38, m, 340, collapsed_status_height(shown));
    QLabel* label = passive(make_label(this, shown, frame, 11, Tone::secondary));
    label->setObjectName(QStringLiteral("status_text"));
    hide_from_accessibility(label);
    // The label may show a shortened status, so hovering over it gives the whole text instead of
    // the card's tooltip.
    toggle_->add_tooltip_area(frame, BBLL(status));
    toggle_->setAccessibleDescription(BBLL(status));
  }
  return collapsed_card_height(group, shown);
}

int MonitorCard::build_expanded(const QJsonObject& group, const QString& language,
                                int history_limit, const CardHandlers& handlers) {
  // A limit outside 5 to 20 is replaced by 10, not moved to the nearest bound: 25 and 3 both give
  // 10.
  const int count = history_limit >= 5 && history_limit <= 20 ? history_limit : 10;
  const QJsonArray members = group.value(QStringLiteral("members")).toArray();
  make_label(this, fill(BBLL("最近 %ld 次提交"), {QString::number(count)}),
             QRect(38, 45, 300, 20), 12, Tone::secondary);
  make_label(this,
             fill(BBLL("全部 %lu 个监控分支 · 按提交时间倒序"),
                         {QString::number(members.size())}),
             QRect(38, 68, 340, 18), 10, Tone::secondary);
  // Only the labels made so far become transparent. The status label below is added afterwards,
  // lies under the 96-high toggle area and must receive the mouse to show its own tooltip.
  for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) passive(label);

  int y0 = 96;
  const QString status = string_or_empty(group, QStringLiteral("status"));
  if (!status.isEmpty()) {
    // At most 90 high: as many lines as fit, the last ending in "…" when the status is longer.
    const QFont font = system_font(12);
    // With a line spacing of 17, for example, (90 - 4) / 17 gives 5 lines. The lower bound of 1
    // keeps some text even with a very tall font.
    const int lines = std::max((90 - 4) / QFontMetrics(font).lineSpacing(), 1);
    const QString shown = fit_lines(BBLL(status), font, 350, lines);
    const int h = std::min(text_height(shown, 350, 12), 90);
    QLabel* label = make_label(this, shown, QRect(20, 96, 350, h), 12, Tone::secondary);
    label->setObjectName(QStringLiteral("status_text"));
    label->setToolTip(BBLL(status));
    y0 += h + 10;
  }

  auto* timeline = new Timeline;
  // The timeline has no parent yet and so inherits nothing from the card; it needs the font before
  // build_timeline lays it out.
  timeline->setFont(font());
  const int u = build_timeline(*timeline, group.value(QStringLiteral("repository_history")).toArray(),
                               count, group.value(QStringLiteral("loading")).toBool(), language);
  // The visible height stays between 40 and 280, and a longer history scrolls. Without a status
  // the card is therefore between 96 + 40 + 42 = 178 and 418 high.
  const int hv = std::min(std::max(u, 40), 280);
  history_scroll_ = make_scroll_area(this, QRect(20, y0, 370, hv));
  history_scroll_->setObjectName(QStringLiteral("history_scroll"));
  // A stop for Tab, named like the history's heading, so the keyboard can scroll it too.
  history_scroll_->setFocusPolicy(Qt::StrongFocus);
  history_scroll_->setAccessibleName(fill(BBLL("最近 %ld 次提交"), {QString::number(count)}));
  // The scroll area takes ownership of the timeline here.
  history_scroll_->setWidget(timeline);
  // setWidget turns background filling on; the history lies on the card itself.
  timeline->setAutoFillBackground(false);

  QPushButton* collapse = make_flat_button(this, BBLL("收起历史"), QRect(20, y0 + hv + 8, 356, 26));
  // The toggle and actions buttons carry the same object name, so a lookup by name must also give
  // the type or tell the two push buttons apart.
  collapse->setObjectName(id_);
  set_tone(collapse, Tone::blue);
  connect(collapse, &QPushButton::clicked, this, [toggle = handlers.toggle, id = id_] { toggle(id); });
  // The button ends at y0 + hv + 34, which leaves 8 below it.
  return y0 + hv + 42;
}

}  // namespace bb::desktop
