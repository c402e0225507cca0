/*
 * Keeps fixed-size elements in one contiguous block and walks them with a cursor. Additions pass
 * through InsertGap, which first grows the block when it must; null storage marks the collection
 * as unusable. Seek only records a value, and the next cursor step looks for it through the
 * virtual comparisons, so a derived class's idea of equality decides the match.
 */
#include "engine/base/cltn.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace po {
namespace {

std::unique_ptr<std::byte[]> TryAllocate(std::size_t bytes) {
  return std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[bytes == 0 ? 1 : bytes]());
}

}  // namespace

Cltn::Cltn(int capacity, std::size_t element_size)
    : element_size_(element_size == 0 ? 1 : element_size) {
  capacity = std::max(capacity, 0);
  // A capacity whose bytes an int could not count starts at zero instead; the collection can still
  // grow from there.
  if (capacity > MaxCount()) capacity = 0;
  storage_ = TryAllocate(static_cast<std::size_t>(capacity) * element_size_);
  sought_ = TryAllocate(element_size_);
  if (sought_ == nullptr) storage_.reset();  // unusable: behave as after a failed growth
  if (storage_ != nullptr) capacity_ = capacity;
}

Cltn::~Cltn() = default;

int Cltn::IndexOf(const void* value) const {
  for (int i = 0; i < count_; ++i) {
    if (EqualAt(i, value)) return i;
  }
  return -1;
}

bool Cltn::Append(const void* value) {
  if (!InsertGap(1, -1)) return false;
  // InsertGap has already raised the count, so the new last index passes SetAt's range check.
  SetAt(count_ - 1, value);
  return true;
}

void Cltn::SetAt(int i, const void* value) {
  if (IsIndex(i)) std::memcpy(Element(i), value, element_size_);
}

int Cltn::CompareAt(int i, const void* value) const {
  if (!IsIndex(i)) return kNoElement;
  const int order = std::memcmp(Element(i), value, element_size_);  // unsigned bytes
  // memcmp promises only a sign, while GreaterAt and LessAt test for exactly 1 and -1.
  return (order > 0) - (order < 0);
}

bool Cltn::SyncCursor() {
  // A failed search leaves the cursor at -1, so a later step searches again and finds the value if
  // it has been added since.
  if (cursor_ == -1) cursor_ = IndexOf(sought_.get());
  return cursor_ >= 0 && cursor_ < count_;
}

bool Cltn::InsertGap(int n, int at) {
  if (storage_ == nullptr || n < 0) return false;
  if (n > MaxCount() - count_) return false;
  if (count_ + n > capacity_ && !Grow(n)) return false;
  if (at >= 0 && at < count_) {
    const std::size_t moved = static_cast<std::size_t>(count_ - at) * element_size_;
    // The two ranges overlap when n is less than the number of elements moved, hence memmove. The
    // gap keeps its old bytes until the caller fills it.
    std::memmove(Element(at + n), Element(at), moved);
  }
  count_ += n;
  return true;
}

// Grows by 100 elements for every whole hundred of n, plus 100, so that a
// run of single inserts reallocates once per hundred.
bool Cltn::Grow(int n) {
  // From capacity 100, n = 1 gives 200 and n = 250 gives 400. The step always exceeds n, and
  // InsertGap has already checked n against MaxCount, so the capped size still has room.
  const long long wanted = capacity_ + 100LL * (n / 100 + 1);
  const int new_capacity = static_cast<int>(std::min<long long>(wanted, MaxCount()));
  std::unique_ptr<std::byte[]> bigger =
      TryAllocate(static_cast<std::size_t>(new_capacity) * element_size_);
  if (bigger == nullptr) {
    storage_.reset();
    count_ = 0;
    capacity_ = 0;
    return false;
  }
  std::memcpy(bigger.get(), storage_.get(), static_cast<std::size_t>(count_) * element_size_);
  storage_ = std::move(bigger);
  capacity_ = new_capacity;
  return true;
}

const void* Cltn::First() {
  if (storage_ == nullptr || count_ == 0 || !SyncCursor()) return nullptr;
  cursor_ = 0;
  return Element(0);
}

const void* Cltn::Next() {
  if (storage_ == nullptr || !SyncCursor() || cursor_ + 1 >= count_) return nullptr;
  return Element(++cursor_);
}

const void* Cltn::Previous() {
  if (storage_ == nullptr || !SyncCursor() || cursor_ == 0) return nullptr;
  return Element(--cursor_);
}

const void* Cltn::Last() {
  if (storage_ == nullptr || count_ == 0 || !SyncCursor()) return nullptr;
  cursor_ = count_ - 1;
  return Element(cursor_);
}

void Cltn::Seek(const void* value) {
  if (sought_ != nullptr && value != nullptr) std::memcpy(sought_.get(), value, element_size_);
  cursor_ = -1;
}

const void* Cltn::ElementAt(int i) const { return IsIndex(i) ? Element(i) : nullptr; }

}  // namespace po
