/*
 * Lays out a commit history as child labels and paints the line and nodes beside them.
 * build_timeline works from top to bottom with a running y position, notes one node height per
 * commit, then hands the nodes to the widget and sizes it. paintEvent later draws from those
 * heights alone, so they must match the label positions. build_timeline only adds children, so it
 * expects a Timeline holding none from an earlier call.
 */
#include "frontend/desktop/timeline.h"

#include <QFontMetricsF>
#include <QJsonObject>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/page_colors.h"
#include "frontend/desktop/text_helpers.h"
#include "frontend/desktop/list_helpers.h"

namespace bb::desktop {
namespace {

// The text column spans x 36 to 346 inside the 350 wide widget; the space to its left belongs to
// the line at x 10.
constexpr int kLeft = 36;
constexpr int kWidth = 310;

// Lays the commit's branch chips out in rows from (kLeft, top); returns the rows' total height.
int add_branch_chips(QWidget& parent, const QJsonArray& branches, int top) {
  const QFontMetricsF metrics(system_font(11));
  int x = kLeft;
  int row_top = top;
  int row_height = 0;
  for (const QJsonValue& value : branches) {
    const QString text = string_or_empty(value.toObject(), QStringLiteral("branch"));
    const int width =
        std::min(static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 24, kWidth);
    const int height = branch_line_height(text, width);
    // The first chip of a row never wraps, or a chip of full width would leave an empty row above
    // it. Chips 150, 140 and 60 wide: the second ends at 150 + 12 + 140 = 302 and fits in 310, the
    // third would end at 374 and starts a new row.
    if (x > kLeft && x - kLeft + width > kWidth) {
      row_top += row_height + 4;
      row_height = 0;
      x = kLeft;
    }
    branch_line(&parent, text, x, row_top, width, height);
    row_height = std::max(row_height, height);
    x += width + 12;
  }
  return row_top + row_height - top;
}

}  // namespace

Timeline::Timeline(QWidget* parent) : QWidget(parent) {}

void Timeline::set_nodes(std::vector<int> nodes) {
  nodes_ = std::move(nodes);
  update();
}

void Timeline::paintEvent(QPaintEvent*) {
  // front() and back() below need at least one node.
  if (nodes_.empty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor line = palette().color(QPalette::WindowText);
  line.setAlphaF(0.18);
  painter.setPen(QPen(line, 1));
  // Drawn before the nodes, whose filled circles then cover the line where it passes through them.
  painter.drawLine(QPointF(10, nodes_.front()), QPointF(10, nodes_.back()));
  const QColor fill = palette().color(QPalette::Base);
  const QColor blue = tone_color(*this, Tone::blue);
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const bool first = i == 0;
    painter.setPen(QPen(blue, first ? 3.0 : 1.2));
    painter.setBrush(fill);
    const double radius = first ? 6 : 4;
    painter.drawEllipse(QPointF(10, nodes_[i]), radius, radius);
  }
}

int build_timeline(Timeline& timeline, const QJsonArray& history, int count, bool loading,
                   const QString& language) {
  const int shown = std::min<int>(count, static_cast<int>(history.size()));
  std::vector<int> nodes;
  // `s` is the top of the current commit, `b` the place below its title, `c` that of the meta line
  // and `d` that of the body. Each follows from the one before, so a taller part pushes down all
  // that comes after it.
  int s = 3;
  for (int i = 0; i < shown; ++i) {
    const QJsonObject commit = history.at(i).toObject();
    nodes.push_back(s + 8);
    const QString message = shown_message(commit);
    const QFont title_font = system_font(13, QFont::DemiBold);
    // Elided with the same font the label is given below, so that the widths agree.
    const QString title = elide_long_words(first_line(message), title_font, kWidth);
    const int t = text_height(title, 300, 13) + 4;
    QLabel* title_label = make_label(&timeline, title, QRect(kLeft, s, kWidth, t), 13);
    title_label->setFont(title_font);
    title_label->setObjectName(QStringLiteral("history_summary"));
    const int b = s + t + 4;

    const QJsonArray branches = commit.value(QStringLiteral("branches")).toArray();
    int c = b;
    if (!branches.isEmpty()) c += add_branch_chips(timeline, branches, b) + 4;
    commit_meta_line(&timeline, commit, language, kLeft, c, kWidth);

    int d = c + 25;
    // The body is what follows the first newline, without line breaks at either end:
    // "Fix\n\nDetails\n" gives "Details". Spaces stay, so an indented first line keeps its indent,
    // and a message with nothing but line breaks after the title adds no label.
    const qsizetype newline = message.indexOf(u'\n');
    if (newline >= 0) {
      QString body = message.mid(newline + 1);
      while (body.startsWith(u'\n') || body.startsWith(u'\r')) body.remove(0, 1);
      while (body.endsWith(u'\n') || body.endsWith(u'\r')) body.chop(1);
      if (!body.isEmpty()) {
        body = elide_long_words(body, system_font(12), kWidth);
        const int h = text_height(body, kWidth, 12);
        make_label(&timeline, body, QRect(kLeft, d, kWidth, h), 12, Tone::secondary)
            ->setObjectName(QStringLiteral("history_body"));
        d += h + 8;
      }
    }
    // Separators stand only between commits, 18 above the next title.
    if (i + 1 < shown) add_separator(&timeline, d + 5, kWidth)->move(kLeft, d + 5);
    s = d + 23;
  }

  // With commits shown, the loading note goes below them and adds 30; with none, a single line of
  // text takes a fixed height and no nodes are painted.
  int height = s;
  if (shown > 0 && loading) {
    make_label(&timeline, BBLL("正在读取…"), QRect(kLeft, s, kWidth, 22), 11, Tone::secondary);
    height = s + 30;
  } else if (shown == 0) {
    make_label(&timeline, loading ? BBLL("正在读取历史…") : BBLL("暂无可显示的提交"),
               QRect(kLeft, 3, kWidth, 24), 12, Tone::secondary);
    height = 43;
  }
  timeline.set_nodes(std::move(nodes));
  timeline.setGeometry(0, 0, 350, height);
  return height;
}

}  // namespace bb::desktop
