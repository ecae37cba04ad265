#include "frontend/desktop/relative_date.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QLocale>

#include <memory>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/page_colors.h"
#include "frontend/desktop/text_helpers.h"

namespace bb::desktop {
namespace {

icu::Locale locale_for(const QString& language) {
  if (language.isEmpty()) return icu::Locale(QLocale().name().toUtf8().constData());
  if (language == QLatin1String("system")) {
    return icu::Locale(system_language());
  }
  return icu::Locale(language.toUtf8().constData());
}

}  // namespace

QString relative_commit_date(const QString& date, const QString& language) {
  const std::optional<QDateTime> parsed = parse_commit_date(date);
  if (!parsed) return date;
  const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kShortRelative, icu::DateFormat::kShort, locale_for(language)));
  if (!format) return date;
  icu::UnicodeString text;
  format->format(static_cast<UDate>(parsed->toMSecsSinceEpoch()), text);
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace bb::desktop
