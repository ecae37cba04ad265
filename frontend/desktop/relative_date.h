// Commit dates as the list shows them: "Today 09:30", "Yesterday 18:02" or a short date and time,
// in the UI language's own words.
#pragma once

#include <QString>

namespace bb::desktop {

// `date` is a commit date text ("2024-05-01 09:30:00 +0800"); one that does not parse comes back
// unchanged. Main thread only (formatters are cached). `language` is the UI language setting: a language code, "system" for the system's
// language, or empty for the user's current locale. Shown in the local time zone.
QString relative_commit_date(const QString& date, const QString& language);

}  // namespace bb::desktop
