// Qt's own texts (the folder chooser's labels and buttons, the context menus of text fields) in
// the UI language, from the translation catalogs Qt installs (Debian's qt6-translations-l10n).
#pragma once

#include <QString>

namespace bb::desktop {

// The catalog of Qt's own texts for a UI language (one of kUiLanguages): "qtbase_" and the
// locale Qt names its catalog after.
QString qt_catalog_name(const QString& language);

// Puts Qt's texts in `language`, in place of the language used before; without a catalog for it
// (none installed) Qt's texts stay English. Needs the application object; main thread only.
void use_qt_translations(const QString& language);

}  // namespace bb::desktop
