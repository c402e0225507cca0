/*
 * Pairs each deciphered page with its stored bytes in a pool of numbered places, found through an
 * index by owner and page number. Lookups run from FileOf through PlaceOf to TrustedPlaceOf and
 * give null or -1 on a miss. A page is trusted while its trusted_in equals its file's round, so
 * Doubt raises one number, and RecallUnchanged or Keep brings single pages back. A file's index
 * and the places it names must agree, so giving up a place changes both.
 */
#include "engine/files/kept_pages.h"

#include <cstring>
#include <memory>
#include <utility>

namespace po {

const KeptPages::File* KeptPages::FileOf(std::int32_t owner) const {
  // The null test is needed because last_owner_ still names a forgotten file after ForgetOwner has
  // cleared the pointer.
  if (last_file_ != nullptr && last_owner_ == owner) return last_file_;
  const auto found = files_.find(owner);
  if (found == files_.end()) return nullptr;
  last_owner_ = owner;
  last_file_ = &found->second;
  return last_file_;
}

int KeptPages::PlaceOf(std::int32_t owner, std::int32_t page) const {
  const File* file = FileOf(owner);
  if (file == nullptr || page < 0 || static_cast<std::size_t>(page) >= file->place_of_page.size()) return -1;
  return file->place_of_page[static_cast<std::size_t>(page)];
}

int KeptPages::TrustedPlaceOf(std::int32_t owner, std::int32_t page) const {
  const int place = PlaceOf(owner, page);
  if (place < 0 || places_[static_cast<std::size_t>(place)].trusted_in != FileOf(owner)->round) return -1;
  return place;
}

bool KeptPages::Recall(std::int32_t owner, std::int32_t page, std::uint8_t* out) const {
  const int place = TrustedPlaceOf(owner, page);
  if (place < 0) return false;
  std::memcpy(out, Bytes(place), kPageSize);
  return true;
}

bool KeptPages::RecallAsKept(std::int32_t owner, std::int32_t page, std::uint8_t* out) const {
  const int place = PlaceOf(owner, page);
  if (place < 0) return false;
  std::memcpy(out, Bytes(place), kPageSize);
  return true;
}

bool KeptPages::RecallUnchanged(std::int32_t owner, std::int32_t page, const std::uint8_t* stored,
                                std::uint8_t* out) {
  const int place = PlaceOf(owner, page);
  if (place < 0 || std::memcmp(Stored(place), stored, kPageSize) != 0) return false;
  // Only this page joins the current round; the file's other doubted pages stay doubted until they
  // are compared or kept again.
  places_[static_cast<std::size_t>(place)].trusted_in = FileOf(owner)->round;
  std::memcpy(out, Bytes(place), kPageSize);
  return true;
}

void KeptPages::Prefetch(std::int32_t owner, std::int32_t page) const {
  constexpr std::size_t kLine = 64;
  const int place = TrustedPlaceOf(owner, page);
  if (place < 0) return;
  const std::uint8_t* kept = Bytes(place);
  for (std::size_t at = 0; at < kPageSize; at += kLine) __builtin_prefetch(kept + at);
}

void KeptPages::Doubt(std::int32_t owner) {
  const auto found = files_.find(owner);
  if (found != files_.end()) ++found->second.round;
}

void KeptPages::Keep(std::int32_t owner, std::int32_t page, const std::uint8_t* deciphered,
                     const std::uint8_t* stored) {
  // Capacity 0 must stop here, as TakeFreePlace would otherwise take hand_ modulo 0. The upper
  // bound holds one file's index to 4194305 entries.
  if (capacity_ == 0 || page < 0 || page > kHighestKeptPage) return;
  int place = PlaceOf(owner, page);
  if (place < 0) {
    place = TakeFreePlace();
    File& file = files_[owner];
    last_owner_ = owner;
    last_file_ = &file;
    if (static_cast<std::size_t>(page) >= file.place_of_page.size()) {
      // The index reaches just to the highest page kept so far: keeping page 5 of a new file makes
      // 6 entries, with -1 in 0 to 4.
      file.place_of_page.resize(static_cast<std::size_t>(page) + 1, -1);
    }
    file.place_of_page[static_cast<std::size_t>(page)] = place;
    places_[static_cast<std::size_t>(place)] = Place{owner, page};
  }
  std::memcpy(Bytes(place), deciphered, kPageSize);
  std::memcpy(Stored(place), stored, kPageSize);
  places_[static_cast<std::size_t>(place)].trusted_in = FileOf(owner)->round;
}

int KeptPages::TakeFreePlace() {
  if (!free_.empty()) {
    const int place = free_.back();
    free_.pop_back();
    return place;
  }
  if (static_cast<int>(places_.size()) < capacity_) {
    // places_ never shrinks, so this is met once per chunk: with capacity 600, chunks are added at
    // 0, 256 and 512 places.
    if (places_.size() % static_cast<std::size_t>(chunk_places_) == 0) {
      chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(chunk_places_ * kPlaceBytes));
    }
    places_.emplace_back();
    return static_cast<int>(places_.size()) - 1;
  }
  // Full: the place filled longest ago is given up by its file.
  const int place = hand_;
  hand_ = (hand_ + 1) % capacity_;
  Place& old = places_[static_cast<std::size_t>(place)];
  const auto file = files_.find(old.owner);
  if (file != files_.end() && old.page >= 0 &&
      static_cast<std::size_t>(old.page) < file->second.place_of_page.size()) {
    // Without this the old page would still lead here and be answered with the bytes of the page
    // that moves in.
    file->second.place_of_page[static_cast<std::size_t>(old.page)] = -1;
  }
  old = Place{};
  return place;
}

void KeptPages::ForgetOwner(std::int32_t owner) {
  const auto found = files_.find(owner);
  if (found == files_.end()) return;
  for (const int place : found->second.place_of_page) {
    if (place < 0) continue;
    places_[static_cast<std::size_t>(place)] = Place{};
    free_.push_back(place);
  }
  // Cleared before the erase, since last_file_ points into the entry that is about to go.
  if (last_owner_ == owner) last_file_ = nullptr;
  files_.erase(found);
}

}  // namespace po
