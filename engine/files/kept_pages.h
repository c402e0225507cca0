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

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/dbp.h"

namespace po {

class KeptPages {
 public:
  // Pages kept by default: 64 MB, more than the largest dirvault in use.
  static constexpr int kDefaultCapacity = 131072;

  explicit KeptPages(int capacity = kDefaultCapacity)
      : capacity_(capacity < 0 ? 0 : capacity), chunk_places_(std::clamp(capacity_, 1, kChunkPlaces)) {}

  int capacity() const { return capacity_; }
  // Pages held now, of every file.
  int size() const { return static_cast<int>(places_.size() - free_.size()); }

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
  // Asks the processor to bring the kept page into its cache ahead of its
  // use (a hint: nothing when the page is not kept or is doubted).
  void Prefetch(std::int32_t owner, std::int32_t page) const;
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
  // What the store holds of one file: the place of each page (-1 for
  // none), by page number, and the file's round, raised by Doubt so that
  // pages of earlier rounds are doubted.
  struct File {
    std::vector<int> place_of_page;
    std::uint32_t round = 0;
  };
  // Pages beyond this are never kept: a page table never reads so far, and
  // the index by page stays small.
  static constexpr std::int32_t kHighestKeptPage = 1 << 22;

  // The place of the page, or -1.
  int PlaceOf(std::int32_t owner, std::int32_t page) const;
  // The same, -1 also when the page is doubted.
  int TrustedPlaceOf(std::int32_t owner, std::int32_t page) const;
  const File* FileOf(std::int32_t owner) const;
  int TakeFreePlace();
  // A place's deciphered page, with its stored bytes right behind it.
  std::uint8_t* Bytes(int place) { return PlaceBytes(place); }
  const std::uint8_t* Bytes(int place) const { return PlaceBytes(place); }
  std::uint8_t* Stored(int place) { return PlaceBytes(place) + kPageSize; }
  std::uint8_t* PlaceBytes(int place) const {
    return chunks_[static_cast<std::size_t>(place / chunk_places_)].get() +
           static_cast<std::size_t>(place % chunk_places_) * kPlaceBytes;
  }

  // Bytes of one place: the deciphered page, then the stored one.
  static constexpr std::size_t kPlaceBytes = 2 * kPageSize;
  // Places are taken in chunks that never move once allocated: growing
  // the store copies nothing and fills nothing in advance.
  static constexpr int kChunkPlaces = 256;

  int capacity_;
  int chunk_places_;
  std::unordered_map<std::int32_t, File> files_;
  // The last file looked up: listings ask for one file's pages in a row.
  // (Pointers into an unordered_map stay valid until their entry goes.)
  mutable std::int32_t last_owner_ = -1;
  mutable const File* last_file_ = nullptr;
  std::vector<Place> places_;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;  // the places' bytes, chunk_places_ to a chunk
  std::vector<int> free_;
  int hand_ = 0;  // the next place given up when the store is full
};

}  // namespace po
