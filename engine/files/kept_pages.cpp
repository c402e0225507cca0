#include "engine/files/kept_pages.h"

#include <cstring>
#include <utility>

namespace po {

std::uint32_t KeptPages::RoundOf(std::int32_t owner) const {
  const auto found = rounds_.find(owner);
  return found == rounds_.end() ? 0 : found->second;
}

bool KeptPages::Recall(std::int32_t owner, std::int32_t page, std::uint8_t* out) const {
  const auto found = where_.find(Key(owner, page));
  if (found == where_.end()) return false;
  const auto place = static_cast<std::size_t>(found->second);
  if (places_[place].trusted_in != RoundOf(owner)) return false;
  std::memcpy(out, bytes_.data() + place * kPageSize, kPageSize);
  return true;
}

bool KeptPages::RecallAsKept(std::int32_t owner, std::int32_t page, std::uint8_t* out) const {
  const auto found = where_.find(Key(owner, page));
  if (found == where_.end()) return false;
  std::memcpy(out, bytes_.data() + static_cast<std::size_t>(found->second) * kPageSize, kPageSize);
  return true;
}

bool KeptPages::RecallUnchanged(std::int32_t owner, std::int32_t page, const std::uint8_t* stored,
                                std::uint8_t* out) {
  const auto found = where_.find(Key(owner, page));
  if (found == where_.end()) return false;
  const int place = found->second;
  if (std::memcmp(Stored(place), stored, kPageSize) != 0) return false;
  places_[static_cast<std::size_t>(place)].trusted_in = RoundOf(owner);
  std::memcpy(out, Bytes(place), kPageSize);
  return true;
}

void KeptPages::Doubt(std::int32_t owner) {
  if (by_owner_.count(owner) != 0) ++rounds_[owner];
}

void KeptPages::Keep(std::int32_t owner, std::int32_t page, const std::uint8_t* deciphered,
                     const std::uint8_t* stored) {
  if (capacity_ == 0) return;
  const std::uint64_t key = Key(owner, page);
  auto found = where_.find(key);
  int place = 0;
  if (found != where_.end()) {
    place = found->second;
  } else {
    place = TakeFreePlace();
    places_[static_cast<std::size_t>(place)] = Place{owner, page};
    where_.emplace(key, place);
    std::vector<int>& list = by_owner_[owner];
    list.push_back(place);
    if (list.size() > 2 * static_cast<std::size_t>(capacity_) + 16) Compact(owner, list);
  }
  std::memcpy(Bytes(place), deciphered, kPageSize);
  std::memcpy(Stored(place), stored, kPageSize);
  places_[static_cast<std::size_t>(place)].trusted_in = RoundOf(owner);
}

int KeptPages::TakeFreePlace() {
  if (!free_.empty()) {
    const int place = free_.back();
    free_.pop_back();
    return place;
  }
  if (static_cast<int>(places_.size()) < capacity_) {
    places_.emplace_back();
    bytes_.resize(places_.size() * kPageSize);
    stored_.resize(places_.size() * kPageSize);
    return static_cast<int>(places_.size()) - 1;
  }
  // Full: the place filled longest ago is given up. Its owner's list may
  // still name it; ForgetOwner checks the place's owner before freeing.
  const int place = hand_;
  hand_ = (hand_ + 1) % capacity_;
  Place& old = places_[static_cast<std::size_t>(place)];
  if (old.owner != -1 || old.page != -1) where_.erase(Key(old.owner, old.page));
  old = Place{};
  return place;
}

void KeptPages::Compact(std::int32_t owner, std::vector<int>& list) {
  // Places given up since they were listed no longer belong to the owner;
  // a place the owner took twice is listed once.
  std::vector<int> kept;
  for (const int place : list) {
    Place& p = places_[static_cast<std::size_t>(place)];
    if (p.owner != owner) continue;
    kept.push_back(place);
    p.owner = -2;  // marks it listed
  }
  for (const int place : kept) places_[static_cast<std::size_t>(place)].owner = owner;
  list = std::move(kept);
}

void KeptPages::ForgetOwner(std::int32_t owner) {
  const auto list = by_owner_.find(owner);
  if (list == by_owner_.end()) return;
  for (const int place : list->second) {
    Place& p = places_[static_cast<std::size_t>(place)];
    if (p.owner != owner) continue;  // given up and taken by another file meanwhile
    where_.erase(Key(p.owner, p.page));
    p = Place{};
    free_.push_back(place);
  }
  by_owner_.erase(list);
  rounds_.erase(owner);
}

}  // namespace po
