/*
 * Small helpers that read JSON fields, shorten text for display and parse commit dates. Both
 * shortening functions count grapheme clusters rather than code units, so an accented letter or a
 * joined emoji is not split. Input that does not fit gives an empty or default result instead of
 * an error.
 */
#include "frontend/desktop/text_helpers.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTimeZone>

namespace bb::desktop {

QString string_or_empty(const QJsonObject& object, const QString& key) {
  QJsonValue value = object.value(key);
  return value.isString() ? value.toString() : QString();
}

QString branch_display_name(const QJsonObject& monitor) {
  QString name = string_or_empty(monitor, "branch_name");
  if (!name.isEmpty()) return name;
  QString branch = string_or_empty(monitor, "branch");
  QString remote = string_or_empty(monitor, "remote");
  // With remote "upstream", "upstream/dev" becomes "dev", but "origin/dev" stays whole. Without a
  // remote, "origin" is assumed.
  QString prefix = (remote.isEmpty() ? QStringLiteral("origin") : remote) + "/";
  return branch.startsWith(prefix) ? branch.mid(prefix.size()) : branch;
}

QString truncate_middle(const QString& text, int count) {
  QString spaced = text;
  for (QChar& c : spaced) {
    // Each whitespace character becomes one space, so line breaks cannot add lines to the result.
    if (c.isSpace()) c = u' ';
  }
  QStringList clusters;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, spaced);
  qsizetype start = 0;
  for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
    if (end > start) clusters.append(spaced.mid(start, end - start));
    start = end;
  }
  // A limit below 1 means no limit, though whitespace is still replaced.
  if (count < 1 || clusters.size() <= count) return spaced;
  // The ellipsis counts towards the limit: 22 leaves 10 clusters in front and 11 behind. A limit
  // of 1 leaves only the ellipsis.
  const int head = (count - 1) / 2;
  const int tail = count - 1 - head;
  return clusters.mid(0, head).join(QString()) + QStringLiteral("…") +
         clusters.mid(clusters.size() - tail).join(QString());
}

QString bounded_text(const QString& text, int lines, int characters) {
  // A cluster is at most a few code units long in any real text: this many units hold
  // `characters` clusters and the line ends among them.
  const qsizetype window = qsizetype{characters} * 8 + 8;
  QStringView kept = QStringView(text).left(window);
  bool cut = false;
  qsizetype line_end = -1;
  // Looks for the line break that ends the last permitted line. With two lines, "a\nb\nc" is cut
  // to "a\nb…".
  for (int line = 0; line < lines; ++line) {
    line_end = kept.indexOf(u'\n', line_end + 1);
    if (line_end < 0) break;
  }
  if (line_end >= 0) {
    kept = kept.left(line_end);
    cut = true;
  }
  // Where the window, not the text, ends what is kept, its last cluster may go on beyond it.
  const bool open_end = line_end < 0 && text.size() > window;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, kept.data(), static_cast<int>(kept.size()));
  qsizetype end = 0;
  qsizetype previous = 0;
  // `end` stops after the last permitted cluster and `previous` one cluster earlier, for the case
  // where the last one may be incomplete. Here the ellipsis is extra: a limit of 3 turns "abcdef"
  // into "abc…".
  for (int counted = 0; counted < characters; ++counted) {
    const qsizetype next = finder.toNextBoundary();
    if (next <= 0) break;
    previous = end;
    end = next;
  }
  if (end < kept.size()) {
    kept = kept.left(end);
    cut = true;
  } else if (open_end) {
    kept = kept.left(previous);
    cut = true;
  }
  return cut ? kept.toString() + QStringLiteral("…") : text;
}

std::optional<QDateTime> parse_commit_date(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) ([+-])(\\d{2})(\\d{2})$"));
  QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  auto number = [&](int group) { return match.captured(group).toInt(); };
  QDate date(number(1), number(2), number(3));
  QTime time(number(4), number(5), number(6));
  const int offset_hours = number(8);
  const int offset_minutes = number(9);
  // The pattern checks only the number of digits, so a date such as 2024-02-30 gets this far and
  // is rejected here.
  if (!date.isValid() || !time.isValid() || offset_hours > 23 || offset_minutes > 59) {
    return std::nullopt;
  }
  // "+0530" gives 19800 seconds east of UTC. The result keeps this offset, and callers convert it
  // to local time themselves.
  int offset = offset_hours * 3600 + offset_minutes * 60;
  if (match.captured(7) == "-") offset = -offset;
  return QDateTime(date, time, QTimeZone(offset));
}

bool field_enabled(const QJsonObject& fields, const QString& key) {
  // An absent flag means on, but one that is present and not a boolean reads as off.
  if (!fields.contains(key)) return true;
  return fields.value(key).toBool();
}

// Qt takes a single ampersand in a label as a shortcut marker, so "R&D" has to be passed as
// "R&&D".
QString escape_mnemonic(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

}  // namespace bb::desktop
