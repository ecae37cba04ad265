// Translation of user-facing texts. A message key is the Simplified Chinese text of a message
// (message_keys.h lists them all); the core translates keys itself only for text it hands to the
// platform as finished text, such as notifications. Translation never fails: an unknown
// language, key or placeholder leaves the text as it is. Safe to call from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bb {

using MessagePairs = std::vector<std::pair<std::string, std::string>>;

// The language whose table is used for a configured language code: an unknown code gives "en";
// "system" asks the front end and gives "en" when its answer is not a known, concrete language.
std::string resolve_language(std::string_view code);

// The translation of `text` into `language`, or `text` unchanged when there is none (always so
// for "zh", the source language). The two messages the engine builds by joining keys are
// translated piece by piece.
std::string translate(std::string_view language, std::string_view text);

// Translates `template_text`, then replaces each {name} that has a pair with that pair's value.
// Placeholders without a pair stay as written; values are inserted verbatim and not scanned.
std::string format_message(std::string_view language, std::string_view template_text,
                           const MessagePairs& pairs);

}  // namespace bb
