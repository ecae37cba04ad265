/*
 * Reduces each author to a key and uses the keys to drop repeats from lists. A non-empty e-mail
 * decides the key without regard to case; otherwise the name does, with its case kept. The list
 * functions remember the keys met in a set, and an author is added only when its key is new, which
 * keeps the input order. Lower-casing walks the text one UTF-8 sequence at a time and copies bytes
 * that form none.
 */
#include "core/git/author_identity.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <unordered_set>

#include "core/state/utf8.h"
#include "core/state/value_rules.h"

namespace bb {

namespace {

// A locale whose character classes follow Unicode; the C library's case tables then cover every
// script, not just ASCII.
locale_t unicode_locale() {
  // Created on first use and kept for the life of the process; initialization of a local static is
  // thread-safe. Several names are tried because systems differ in the locales they have, and null
  // is remembered when none is found.
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (locale_t found = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return found;
    }
    return static_cast<locale_t>(nullptr);
  }();
  return locale;
}

char32_t lower_code_point(char32_t c) {
  // ASCII is handled without the locale, so it is lower-cased even where no locale was found;
  // other letters then stay as they are.
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  locale_t locale = unicode_locale();
  if (locale == nullptr || c > 0x10FFFF) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

// The lead byte carries the highest bits and each following byte six more: U+00E9 becomes 0xC0 | 3
// and 0x80 | 0x29, the bytes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Length of the well-formed sequence starting at `at`, or 0.
size_t sequence_length(std::string_view text, size_t at) {
  auto lead = static_cast<uint8_t>(text[at]);
  // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so neither
  // counts as a lead byte. Nor does a continuation byte, 80 to BF.
  size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  return is_valid_utf8(text.substr(at, length)) ? length : 0;
}

// Expects exactly one sequence that sequence_length accepted, as nothing is checked here. CE A3
// gives (0x0E << 6) | 0x23 = U+03A3.
char32_t decode_sequence(std::string_view sequence) {
  auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(sequence[i])); };
  switch (sequence.size()) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

}  // namespace

std::string to_lower_unicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t length = sequence_length(text, at);
    if (length == 0) {
      // Advances by a single byte, so a valid sequence right after a broken one is still
      // recognized.
      out.push_back(text[at++]);
      continue;
    }
    char32_t c = decode_sequence(text.substr(at, length));
    at += length;
    // Has to be caught before lower_code_point, which can return only one code point.
    if (c == 0x130) {
      // Capital I with dot above lower-cases to two code points: i and a combining dot.
      out += "i\xCC\x87";
    } else {
      append_utf8(out, lower_code_point(c));
    }
  }
  return out;
}

std::string author_key(std::string_view name, std::string_view email) {
  // The prefixes keep an e-mail and a name with the same text from sharing a key.
  if (!email.empty()) return "email:" + to_lower_unicode(trim_unicode_whitespace(email));
  return "name:" + std::string(trim_unicode_whitespace(name));
}

Author normalize_author(const Author& author) {
  return Author{std::string(trim_unicode_whitespace(author.name)),
                to_lower_unicode(trim_unicode_whitespace(author.email))};
}

std::vector<Author> normalize_authors(const std::vector<Author>& authors) {
  std::vector<Author> unique;
  std::unordered_set<std::string> keys;
  for (const Author& author : authors) {
    Author normalized = normalize_author(author);
    // The key is taken after normalizing, so an e-mail of only spaces counts as empty here and the
    // name decides.
    if (keys.insert(author_key(normalized.name, normalized.email)).second) unique.push_back(std::move(normalized));
  }
  return unique;
}

std::vector<Author> distinct_authors(const std::vector<CommitRecord>& commits) {
  std::vector<Author> authors;
  std::unordered_set<std::string> keys;
  for (const CommitRecord& commit : commits) {
    if (keys.insert(author_key(commit.author_name, commit.author_email)).second) {
      authors.push_back(Author{commit.author_name, commit.author_email});
    }
  }
  return authors;
}

bool is_offered_author(const Author& author) { return is_valid_ignore_rule(normalize_author(author)); }

std::vector<Author> with_newer_authors(const std::vector<CommitRecord>& newer, const std::vector<Author>& known) {
  std::vector<Author> authors;
  std::unordered_set<std::string> keys;
  auto add = [&](const std::string& name, const std::string& email) {
    Author author{name, email};
    // The offer test comes first, so that a refused author does not use up its key and a later
    // acceptable spelling can still get in.
    if (is_offered_author(author) && keys.insert(author_key(name, email)).second) authors.push_back(std::move(author));
  };
  for (const CommitRecord& commit : newer) add(commit.author_name, commit.author_email);
  for (const Author& author : known) add(author.name, author.email);
  return authors;
}

}  // namespace bb
