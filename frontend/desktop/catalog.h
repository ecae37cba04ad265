// The front end's text lookup. Every text the desktop shows is written in the source language
// (Chinese) and passes through BBLL, which returns it in the current UI language.
#pragma once

#include <QString>

// The translation of `source` in the current UI language; the source itself when there is none.
// Callable from any thread.
QString BBLL(const QString& source);
QString BBLL(const char* source);

namespace bb::desktop {

// One of "zh", "en", "ko", "ja", "es", "pt", "fr", "de".
QString current_language();

}  // namespace bb::desktop
