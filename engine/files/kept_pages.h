#pragma once
// Deciphered pages a session keeps beside its page cache, so that a page
// pushed out of the cache's few buffers is not read and deciphered again.
//
// A kept page is the page as it is on the disk, checked: either read from
// it, or written to it by this station (sealed). Beside its deciphered
// bytes the store keeps its stored bytes, exactly as they lie in the file.
//
// Wherever the page tables drop a file's cached pages because another
// station may have written it (its change test, the start of an update, a
// read past the cached end pointer), its kept pages are doubted: a doubted
// page is served only after the page has been read from the disk again and
// its stored bytes are found equal to the kept ones. Deciphering is a pure
// function of the stored bytes, their place and the file's key, so such a
// page is exactly what deciphering the fresh read would give; the store
// only saves deciphering and checking it again. Where the key may change
// (the file opened, created, closed or given a new key header) the file's
// pages are forgotten instead. Between those points a kept page is served
// as the cached buffers are.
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

  // Copies the kept deciphered page into `out` (kPageSize bytes); false
  // when the page is not kept or is doubted.
  bool Recall(std::int32_t owner, std::int32_t page, std::uint8_t* out) const;
  // The same, doubted or not: only for a guess that is checked afterwards
  // on pages read afresh (PageTable's guess).
  bool RecallAsKept(std::int32_t owner, std::int32_t page, std::uint8_t* out) const;
  // The same for a page just read from the disk as `stored`: true, with the
  // page copied into `out` and no longer doubted, when the kept stored
  // bytes equal `stored`, doubted or not.
  bool RecallUnchanged(std::int32_t owner, std::int32_t page, const std::uint8_t* stored, std::uint8_t* out);
  // Keeps (or replaces) the page: its deciphered bytes and the stored
  // bytes they came from, kPageSize each.
  void Keep(std::int32_t owner, std::int32_t page, const std::uint8_t* deciphered, const std::uint8_t* stored);
  // Doubts every kept page of the file (see above).
  void Doubt(std::int32_t owner);
  // Forgets every kept page of the file.
  void ForgetOwner(std::int32_t owner);

 private:
  struct Place {
    std::int32_t owner = -1;
    std::int32_t page = -1;
    std::uint32_t trusted_in = 0;  // the owner's round in which it was last read or written
  };
  static std::uint64_t Key(std::int32_t owner, std::int32_t page) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(owner)) << 32) | static_cast<std::uint32_t>(page);
  }
  int TakeFreePlace();
  void Compact(std::int32_t owner, std::vector<int>& list);
  std::uint8_t* Bytes(int place) { return bytes_.data() + static_cast<std::size_t>(place) * kPageSize; }
  std::uint8_t* Stored(int place) { return stored_.data() + static_cast<std::size_t>(place) * kPageSize; }
  // The owner's round: raised by Doubt, so that pages of earlier rounds
  // are doubted.
  std::uint32_t RoundOf(std::int32_t owner) const;

  int capacity_;
  std::unordered_map<std::uint64_t, int> where_;                 // (owner, page) -> place
  std::unordered_map<std::int32_t, std::vector<int>> by_owner_;  // places an owner may hold
  std::vector<Place> places_;
  std::vector<std::uint8_t> bytes_;   // deciphered pages, by place
  std::vector<std::uint8_t> stored_;  // the same pages as stored, by place
  std::unordered_map<std::int32_t, std::uint32_t> rounds_;
  std::vector<int> free_;
  int hand_ = 0;  // the next place given up when the store is full
};

}  // namespace po
