// Placeholder lookup until the catalogs are compiled in: every text stays in the source language.
#include "frontend/desktop/catalog.h"

QString BBLL(const QString& source) { return source; }
QString BBLL(const char* source) { return source == nullptr ? QString() : QString::fromUtf8(source); }

namespace bb::desktop {
QString current_language() { return QStringLiteral("zh"); }
}  // namespace bb::desktop
