#include "core/state/seen_commits.h"

#include <algorithm>
#include <cstring>

#include "core/state/json_writer.h"
#include "core/state/value_rules.h"

namespace bb {
namespace {

// Digit values for '0'-'9', 'a'-'f' and 'A'-'F'; 0xFF for every other byte.
constexpr std::array<uint8_t, 256> kHexValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(0xFF);
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; ++i) values['a' + i] = values['A' + i] = static_cast<uint8_t>(10 + i);
  return values;
}();

uint8_t hex_value(char digit) { return kHexValues[static_cast<uint8_t>(digit)]; }

// Decodes 2N hex digits; false when one of them is not a hex digit.
template <size_t N>
bool decode(std::string_view hex, std::array<uint8_t, N>& bytes) {
  uint8_t invalid = 0;
  for (size_t i = 0; i < N; ++i) {
    uint8_t high = hex_value(hex[2 * i]);
    uint8_t low = hex_value(hex[2 * i + 1]);
    invalid |= (high | low) & 0xF0;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return invalid == 0;
}

template <size_t N>
std::array<uint8_t, N> decode(std::string_view hex) {
  std::array<uint8_t, N> bytes;
  decode(hex, bytes);
  return bytes;
}

template <size_t N>
std::string_view encode(const std::array<uint8_t, N>& bytes, char (&buffer)[2 * N]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < N; ++i) {
    buffer[2 * i] = kDigits[bytes[i] >> 4];
    buffer[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return std::string_view(buffer, 2 * N);
}

// Sorts and deduplicates the ids appended to `added` behind its first `merged_count`, drops
// those `base` already holds, and merges the rest in: adding a few ids costs a pass over the
// overlay only. Returns the new size of `added`, all of it merged.
template <class Vector>
size_t merge_new_entries(const Vector& base, Vector& added, size_t merged_count) {
  auto fresh = added.begin() + static_cast<std::ptrdiff_t>(std::min(merged_count, added.size()));
  if (!base.empty()) {
    auto kept_end = std::remove_if(fresh, added.end(), [&](const auto& id) {
      return std::binary_search(base.begin(), base.end(), id);
    });
    added.erase(kept_end, added.end());
  }
  if (!std::is_sorted(fresh, added.end())) std::sort(fresh, added.end());
  std::inplace_merge(added.begin(), fresh, added.end());
  added.erase(std::unique(added.begin(), added.end()), added.end());
  return added.size();
}

// Both sorted, no duplicates, disjoint: their union as one sorted vector of its final size.
template <class Vector>
Vector merged(const Vector& a, const Vector& b) {
  Vector all;
  all.reserve(a.size() + b.size());
  std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all));
  return all;
}

// Walks the union of two sorted, disjoint vectors in order.
template <class Vector>
class MergedIds {
 public:
  MergedIds(const Vector& a, const Vector& b) : a_(a.begin()), a_end_(a.end()), b_(b.begin()), b_end_(b.end()) {}
  bool done() const { return a_ == a_end_ && b_ == b_end_; }
  const auto& front() const { return from_a() ? *a_ : *b_; }
  void pop() {
    if (from_a()) {
      ++a_;
    } else {
      ++b_;
    }
  }

 private:
  bool from_a() const { return b_ == b_end_ || (a_ != a_end_ && *a_ < *b_); }
  typename Vector::const_iterator a_, a_end_, b_, b_end_;
};

// Whether the union of `a` and `a_added` holds the same ids as that of `b` and `b_added`, each
// pair sorted and disjoint, however the ids are split between them.
template <class Vector>
bool same_ids(const Vector& a, const Vector& a_added, const Vector& b, const Vector& b_added) {
  MergedIds<Vector> mine(a, a_added), theirs(b, b_added);
  for (; !mine.done() && !theirs.done(); mine.pop(), theirs.pop()) {
    if (mine.front() != theirs.front()) return false;
  }
  return mine.done() && theirs.done();
}

}  // namespace

const SeenCommits::Ids& SeenCommits::base() const {
  static const Ids kNone;
  return base_ ? *base_ : kNone;
}

bool SeenCommits::operator==(const SeenCommits& other) const {
  if (size() != other.size() || added_.malformed != other.added_.malformed) return false;
  if (base_ == other.base_ && added_ == other.added_) return true;
  return same_ids(base().sha1, added_.sha1, other.base().sha1, other.added_.sha1) &&
         same_ids(base().sha256, added_.sha256, other.base().sha256, other.added_.sha256);
}

SeenCommits::SeenCommits(std::initializer_list<std::string_view> ids) {
  for (std::string_view id : ids) add(id);
  normalize();
}

void SeenCommits::add(std::string_view id) {
  if (id.size() == 40) {
    Sha1 bytes;
    if (decode(id, bytes)) return added_.sha1.push_back(bytes);
  } else if (id.size() == 64) {
    Sha256 bytes;
    if (decode(id, bytes)) return added_.sha256.push_back(bytes);
  }
  added_.malformed.emplace_back(id);
}

void SeenCommits::reserve(size_t count, size_t id_length) {
  if (id_length == 64) {
    added_.sha256.reserve(added_.sha256.size() + count);
  } else {
    added_.sha1.reserve(added_.sha1.size() + count);
  }
}

void SeenCommits::normalize() {
  merged_sha1_ = merge_new_entries(base().sha1, added_.sha1, merged_sha1_);
  merged_sha256_ = merge_new_entries(base().sha256, added_.sha256, merged_sha256_);
  std::sort(added_.malformed.begin(), added_.malformed.end());
  added_.malformed.erase(std::unique(added_.malformed.begin(), added_.malformed.end()), added_.malformed.end());
  // Folding costs a copy of the base; an overlay of an eighth of it keeps that rare while copies
  // of the set (one per check) stay small.
  const size_t overlay = added_.sha1.size() + added_.sha256.size();
  if (overlay > 0 && overlay >= std::max<size_t>(4096, (base().sha1.size() + base().sha256.size()) / 8)) {
    fold_overlay_into_base();
  }
}

void SeenCommits::fold_overlay_into_base() {
  auto folded = std::make_shared<Ids>();
  if (base_) {
    folded->sha1 = merged(base_->sha1, added_.sha1);
    folded->sha256 = merged(base_->sha256, added_.sha256);
  } else {
    folded->sha1 = std::move(added_.sha1);
    folded->sha256 = std::move(added_.sha256);
  }
  base_ = std::move(folded);
  added_.sha1 = {};
  added_.sha256 = {};
  merged_sha1_ = merged_sha256_ = 0;
}

void SeenCommits::insert(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) add(id);
  normalize();
}

bool SeenCommits::contains(std::string_view id) const {
  if (!is_commit_id(id)) return std::binary_search(added_.malformed.begin(), added_.malformed.end(), id);
  auto in = [](const auto& ids, const auto& bytes) { return std::binary_search(ids.begin(), ids.end(), bytes); };
  if (id.size() == 40) {
    Sha1 bytes = decode<20>(id);
    return in(base().sha1, bytes) || in(added_.sha1, bytes);
  }
  Sha256 bytes = decode<32>(id);
  return in(base().sha256, bytes) || in(added_.sha256, bytes);
}

template <class Visit>
void SeenCommits::visit_in_order(Visit visit) const {
  // Lower-case hex compares like the bytes it encodes; a 40-digit id that is a prefix of a
  // 64-digit one sorts first.
  char short_text[40];
  char long_text[64];
  MergedIds<decltype(Ids::sha1)> sha1(base().sha1, added_.sha1);
  MergedIds<decltype(Ids::sha256)> sha256(base().sha256, added_.sha256);
  while (!sha1.done() || !sha256.done()) {
    bool take_sha1 = sha256.done() || (!sha1.done() && std::memcmp(sha1.front().data(), sha256.front().data(), 20) <= 0);
    if (take_sha1) {
      visit(encode(sha1.front(), short_text));
      sha1.pop();
    } else {
      visit(encode(sha256.front(), long_text));
      sha256.pop();
    }
  }
}

void SeenCommits::append_json_elements(std::string& out, const std::function<void(std::string&)>& spill) const {
  constexpr size_t kSpillEvery = 16384;
  if (!spill) out.reserve(out.size() + size() * 43 + (base().sha256.size() + added_.sha256.size()) * 24);
  bool first = true;
  size_t count = 0;
  visit_in_order([&](std::string_view id) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('"');
    out.append(id);
    out.push_back('"');
    if (spill && ++count % kSpillEvery == 0) spill(out);
  });
  for (const std::string& entry : added_.malformed) {
    // Not commit ids: these never reach a saved file (validation refuses them), but stay
    // correct JSON all the same.
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, entry);
  }
}

void SeenCommits::for_each(const std::function<void(std::string_view)>& visit) const {
  visit_in_order(visit);
  for (const std::string& entry : added_.malformed) visit(entry);
}

std::vector<std::string> SeenCommits::to_strings() const {
  std::vector<std::string> ids;
  ids.reserve(size());
  for_each([&](std::string_view id) { ids.emplace_back(id); });
  return ids;
}

}  // namespace bb
