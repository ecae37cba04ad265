#include "frontend/desktop/list_helpers.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QJsonValue>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/relative_date.h"
#include "frontend/desktop/symbols.h"

namespace bb::desktop {
namespace {

int text_width(const QFont& font, const QString& text) {
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace

SingleLineLabel::SingleLineLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setToolTip(text);
}

QSize SingleLineLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void SingleLineLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(font());
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
  painter.drawText(rect(), static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
}

CharacterWrapLabel::CharacterWrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setToolTip(text);
}

void CharacterWrapLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(font());
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::WrapAnywhere);
  painter.drawText(QRectF(rect()), text(), option);
}

CommitLinkButton::CommitLinkButton(const QString& web_url, QWidget* parent)
    : QPushButton(parent), web_url_(web_url) {
  setObjectName(QStringLiteral("commit_web_link"));
  setFlat(true);
  setIcon(symbol_icon(Symbol::globe, tone_color(*parent, Tone::secondary), 14));
  setIconSize(QSize(14, 14));
  const QString label = BBLL("在浏览器中查看提交");
  setToolTip(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QPushButton::clicked, this, &CommitLinkButton::open_commit);
}

void CommitLinkButton::open_commit() {
  if (const std::optional<QUrl> url = safe_web_url(QJsonValue(web_url_))) {
    QDesktopServices::openUrl(*url);
  }
}

SingleLineLabel* single_line_label(QWidget* parent, const QString& text, const QRect& frame,
                                   int pixels, Tone tone, QFont::Weight weight) {
  auto* label = new SingleLineLabel(text, parent);
  label->setGeometry(frame);
  label->setFont(system_font(pixels, weight));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  set_tone(label, *parent, tone);
  return label;
}

QLabel* branch_line(QWidget* parent, const QString& text, int x, int y, int width, int height) {
  auto* image = new QLabel(parent);
  image->setGeometry(x, y + 3, 13, 13);
  image->setPixmap(symbol_icon(Symbol::branch, tone_color(*parent, Tone::blue), 13).pixmap(13, 13));
  image->setAccessibleName(QString());
  image->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* label = new CharacterWrapLabel(text, parent);
  label->setObjectName(QStringLiteral("repository_branch"));
  label->setGeometry(x + 20, y, width - 20, height);
  label->setFont(system_font(11));
  set_tone(label, *parent, Tone::blue);
  return label;
}

int branch_line_height(const QString& text, int width) {
  const QFontMetricsF metrics(system_font(11));
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(width - 20, 1), 1e6),
                                             Qt::TextWrapAnywhere | Qt::AlignLeft, text);
  return std::max(static_cast<int>(std::ceil(bounds.height())) + 4, 20);
}

void commit_meta_line(QWidget* parent, const QJsonObject& commit, const QString& language, int x,
                      int y, int width) {
  const QFont font = system_font(11);
  const QString raw_date = string_or_empty(commit, QStringLiteral("date"));
  const QString date = relative_commit_date(raw_date, language);
  const int date_width = std::clamp(text_width(font, date) + 4, 120, 208);
  const QString author = string_or_empty(commit, QStringLiteral("author"));

  const std::optional<QUrl> url = safe_web_url(commit.value(QStringLiteral("web_url")));
  int author_width = width - date_width - 12;
  if (url) author_width = std::min(author_width - 26, text_width(font, author) + 4);

  auto* author_label =
      single_line_label(parent, author, QRect(x, y, author_width, 19), 11, Tone::secondary);
  author_label->setObjectName(QStringLiteral("commit_author"));

  if (url) {
    auto* link = new CommitLinkButton(url->toString(), parent);
    const QFontMetricsF metrics(font);
    // Centre the globe on the middle of the author's capitals.
    const int baseline = static_cast<int>(std::lround((19 - metrics.height()) / 2 + metrics.ascent()));
    const int top = static_cast<int>(std::lround(y + baseline - metrics.capHeight() / 2 - 11.5));
    link->setGeometry(x + author_width + 4, top, 22, 23);
  }

  auto* date_label = single_line_label(parent, date, QRect(x + width - date_width, y, date_width, 19),
                                       11, Tone::secondary);
  date_label->setObjectName(QStringLiteral("commit_date"));
  date_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  date_label->setToolTip(raw_date);
}

std::optional<QUrl> safe_web_url(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  const QString text = value.toString();
  if (text.isEmpty()) return std::nullopt;
  for (const QChar c : text) {
    if (c.isSpace() || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator) {
      return std::nullopt;
    }
  }
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  if (url.scheme().toLower() != QLatin1String("https")) return std::nullopt;
  if (url.host().isEmpty()) return std::nullopt;
  // Also "https://@host": an empty user is still user information.
  if (!url.userName().isEmpty() || !url.password().isEmpty() || url.authority().contains(u'@')) {
    return std::nullopt;
  }
  if (url.port() != -1 && url.port() != 443) return std::nullopt;
  return url;
}

QString first_line(const QString& message) {
  const qsizetype end = message.indexOf(u'\n');
  return end < 0 ? message : message.left(end);
}

}  // namespace bb::desktop
