#include "frontend/desktop/relative_date.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QLocale>

#include <map>
#include <memory>
#include <string>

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
  // Making a formatter costs far more than using one, and a history shows dozens of dates. The
  // cache is keyed by locale and time zone, so a change of either gets a new formatter.
  static std::map<std::string, std::unique_ptr<icu::DateFormat>> formats;
  const icu::Locale locale = locale_for(language);
  std::string zone;
  std::unique_ptr<icu::TimeZone> local_zone(icu::TimeZone::createDefault());
  icu::UnicodeString zone_id;
  local_zone->getID(zone_id);
  zone_id.toUTF8String(zone);
  std::unique_ptr<icu::DateFormat>& format = formats[std::string(locale.getName()) + '|' + zone];
  if (!format) {
    format.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShortRelative,
                                                         icu::DateFormat::kShort, locale));
  }
  if (!format) return date;
  icu::UnicodeString text;
  format->format(static_cast<UDate>(parsed->toMSecsSinceEpoch()), text);
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace bb::desktop
