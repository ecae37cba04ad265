// The front end's text lookup. Every text the desktop shows is written in the source language
// (Chinese) and passes through BBLL, which returns it in the current UI language.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>

// The translation of `source` in the current UI language; the source itself when there is none.
// A null `source` gives the empty text. Callable from any thread.
QString BBLL(const QString& source);
QString BBLL(const char* source);

namespace bb::desktop {

// The UI languages in their fixed order. "zh" is the source language: its table holds only the
// texts this platform words differently from the source (the source names macOS things).
inline constexpr std::array<const char*, 8> kUiLanguages = {"zh", "en", "ko", "ja",
                                                            "es", "pt", "fr", "de"};

// Translation tables read from catalog files: one table per language, each mapping a source text
// to its translation. Read-only once built.
class Catalog {
 public:
  // Reads the JSON files in order; a later file overrides an earlier one's entry. A file that is
  // missing or is not a JSON object is skipped, as are empty translations.
  static Catalog from_files(const QStringList& paths);

  // The table of `language` (one of kUiLanguages); an empty table for an unknown code.
  const QHash<QString, QString>& table(const QString& language) const;

  // `text` in `language`, with the rules for texts the program assembles from several parts
  // (a detail inside a login failure, a save failure before another message, a rewritten history
  // in a shallow repository). Texts without an entry come back unchanged.
  QString translate(const QString& language, const QString& text) const;

 private:
  std::array<QHash<QString, QString>, kUiLanguages.size()> tables_;
};

// The catalog compiled into the program (:/catalogs/Interface.json, Messages.json, System.json),
// read once on first use.
const Catalog& compiled_catalog();

// The current UI language: one of kUiLanguages, "en" until set_language is first called.
QString current_language();

// Sets the current UI language: "system" resolves to system_language(); NULL, the empty text and
// any unsupported code give "en". What bbl_set_language does.
void set_language(const char* code);

// The UI language the user's environment asks for (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), as one
// of kUiLanguages, "en" when it names none. The text is static: what bbl_system_language returns.
const char* system_language();

// `format` with each "%@", "%lu", "%ld" and "%d" replaced in turn by the next of `values`;
// values are inserted as they are, never scanned again. For the texts BBLL returns.
QString fill(const QString& format, std::initializer_list<QString> values);

}  // namespace bb::desktop
