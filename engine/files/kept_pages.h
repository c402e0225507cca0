#pragma once
// Deciphered pages a session keeps beside its page cache, so that a page
// pushed out of the cache's few buffers is not read and deciphered again.
//
// A kept page is the page as it is on the disk, checked: either read from
// it, or written to it by this station (sealed). The page tables forget a
// file's kept pages wherever they drop its cached pages: when its change
// test shows another station's write, when an update begins (an update
// works on pages read afresh under its lock), when a read reaches past the
// cached end pointer, and when the file is opened or closed. Between those
// points a kept page is served as the cached buffers are.
//
// The store holds at most `capacity` pages; past that the page kept longest
// ago makes room (first in, first out), so memory stays bounded by a file
// larger than the store.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/base/dbp.h"

namespace po {

class KeptPages {
 public:
  // Pages kept by default: 64 MB, more than the largest dirvault in use.
  static constexpr int kDefaultCapacity = 131072;

  explicit KeptPages(int capacity = kDefaultCapacity) : capacity_(capacity < 0 ? 0 : capacity) {}

  int capacity() const { return capacity_; }
  // Pages held now, of every file.
  int size() const { return static_cast<int>(where_.size()); }

  // Copies the kept page into `out` (kPageSize bytes); false when the page
  // is not kept.
  bool Recall(std::int32_t owner, std::int32_t page, std::uint8_t* out) const;
  // Keeps (or replaces) the page's kPageSize bytes.
  void Keep(std::int32_t owner, std::int32_t page, const std::uint8_t* bytes);
  // Forgets every kept page of the file.
  void ForgetOwner(std::int32_t owner);

 private:
  struct Place {
    std::int32_t owner = -1;
    std::int32_t page = -1;
  };
  static std::uint64_t Key(std::int32_t owner, std::int32_t page) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(owner)) << 32) | static_cast<std::uint32_t>(page);
  }
  int TakeFreePlace();
  void Compact(std::int32_t owner, std::vector<int>& list);
  std::uint8_t* Bytes(int place) { return bytes_.data() + static_cast<std::size_t>(place) * kPageSize; }

  int capacity_;
  std::unordered_map<std::uint64_t, int> where_;                 // (owner, page) -> place
  std::unordered_map<std::int32_t, std::vector<int>> by_owner_;  // places an owner may hold
  std::vector<Place> places_;
  std::vector<std::uint8_t> bytes_;
  std::vector<int> free_;
  int hand_ = 0;  // the next place given up when the store is full
};

}  // namespace po
