// Small text rules shared by the status icon and the panel pages. Pure functions of their
// arguments, so they are tested without widgets.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace bb::desktop {

// The value of `key` when it is a JSON string, else "".
QString string_or_empty(const QJsonObject& object, const QString& key);

// `branch_name` when it is a non-empty text; otherwise `branch` without its "<remote>/" prefix
// ("origin/" when `remote` is empty), when it has one.
QString branch_display_name(const QJsonObject& monitor);

// Every whitespace character becomes one space; a text of more than `count` grapheme clusters
// keeps its first (count-1)/2 and its last clusters around "…", `count` clusters in all.
QString truncate_middle(const QString& text, int count);

// At most `lines` lines and `characters` grapheme clusters of `text`, with "…" added when
// anything was cut. Only the part kept is looked at, so a text of any length costs the same.
QString bounded_text(const QString& text, int lines, int characters);

// "yyyy-MM-dd HH:mm:ss Z" (for example "2024-05-01 09:30:00 +0200"), strictly; nullopt otherwise.
std::optional<QDateTime> parse_commit_date(const QString& text);

// `text` for the title of a button, check box or tab, where "&" would mark the next character as
// a keyboard shortcut and vanish: a branch "r&d" or an author "AT&T Bot" shows as written.
QString escape_mnemonic(QString text);

// True when `fields` has no entry for `key`, else the entry's truth value.
bool field_enabled(const QJsonObject& fields, const QString& key);

}  // namespace bb::desktop
