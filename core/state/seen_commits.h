// The set of commit ids a monitor has observed. Ids are kept in binary (20 bytes for SHA-1,
// 32 for SHA-256) because a long-watched branch remembers hundreds of thousands of them; they are
// handed out as lower-case hexadecimal text in ascending byte order. Copies are cheap.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/large_buffer_allocator.h"

namespace bb {

class SeenCommits {
 public:
  SeenCommits() = default;
  SeenCommits(std::initializer_list<std::string_view> ids);

  // Adds ids in any order; call normalize() once after a batch of add() calls, before the set
  // is read. Text that is not a commit id is kept aside so that validation can reject it.
  void add(std::string_view id);
  // Sorts and removes duplicates after add().
  void normalize();
  // Makes room for `count` more ids of the given length (40 or 64 digits).
  void reserve(size_t count, size_t id_length = 40);
  // Union with `ids`, each a commit id; leaves the set normalized.
  void insert(const std::vector<std::string>& ids);

  bool contains(std::string_view id) const;
  size_t size() const { return base().size() + added_.size(); }
  bool empty() const { return size() == 0; }
  // True when every entry is a commit id.
  bool all_commit_ids() const { return added_.malformed.empty(); }

  // Calls `visit` with each id as text, ascending by bytes; malformed entries come last.
  void for_each(const std::function<void(std::string_view)>& visit) const;
  std::vector<std::string> to_strings() const;
  // Appends the ids as the elements of a JSON array (without the brackets): each id quoted,
  // separated by commas. Hex digits need no escaping, which keeps a large set quick to write.
  // `spill`, when given, is called now and then with `out` so that it can pass on and empty it.
  void append_json_elements(std::string& out, const std::function<void(std::string&)>& spill = nullptr) const;

  bool operator==(const SeenCommits& other) const;

 private:
  using Sha1 = std::array<uint8_t, 20>;
  using Sha256 = std::array<uint8_t, 32>;
  struct Ids {
    std::vector<Sha1, LargeBufferAllocator<Sha1>> sha1;
    std::vector<Sha256, LargeBufferAllocator<Sha256>> sha256;
    std::vector<std::string> malformed;
    size_t size() const { return sha1.size() + sha256.size() + malformed.size(); }
    bool operator==(const Ids&) const = default;
  };
  // Most ids sit in a large sorted base that copies share and never change: a check hands the
  // engine's set to its worker and back, adding a few ids, without copying a million. What is
  // added goes into a small sorted overlay, disjoint from the base, that is folded into a new
  // base once it has grown to a fraction of it.
  const Ids& base() const;
  void fold_overlay_into_base();
  template <class Visit>
  void visit_in_order(Visit visit) const;

  std::shared_ptr<const Ids> base_;
  Ids added_;
  // How much of the overlay is already sorted, deduplicated and disjoint from the base.
  size_t merged_sha1_ = 0;
  size_t merged_sha256_ = 0;
};

}  // namespace bb
