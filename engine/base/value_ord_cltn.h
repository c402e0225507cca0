#pragma once
// Typed views of a Cltn holding signed 16-bit (wordOrdCltn) or 32-bit
// (ridOrdCltn) values: a cursor, a seek and a sentinel value handed out
// where there is no element. The values live in a NumericCltn, which orders
// them as signed numbers, so an OrdCltn over it sorts them numerically (see
// engine/base/ord_cltn.h for a sorted set).

#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#include "engine/base/cltn.h"

namespace po {

// A Cltn of T values compared as signed numbers instead of bytes.
template <typename T>
class NumericCltn : public Cltn {
  static_assert(std::is_integral_v<T> && std::is_signed_v<T>);

 public:
  explicit NumericCltn(int capacity) : Cltn(capacity, sizeof(T)) {}

  int CompareAt(int i, const void* value) const override {
    const void* element = ElementAt(i);
    if (element == nullptr) return kNoElement;
    const T a = Read(element);
    const T b = Read(value);
    return (a > b) - (a < b);
  }

  static T Read(const void* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
};

template <typename T>
class ValueOrdCltn {
 public:
  // Works on `cltn`, which must outlive this view, or with null on a
  // NumericCltn of its own with room for `capacity` values. `sentinel` is
  // what the cursor steps and At give where there is no element.
  ValueOrdCltn(NumericCltn<T>* cltn, int capacity, T sentinel) : sentinel_(sentinel) {
    if (cltn == nullptr) cltn = &own_.emplace(capacity);
    cltn_ = cltn;
  }
  virtual ~ValueOrdCltn() = default;
  ValueOrdCltn(const ValueOrdCltn&) = delete;
  ValueOrdCltn& operator=(const ValueOrdCltn&) = delete;

  // Cursor steps of the Cltn: the value reached, or the sentinel.
  T First() { return ValueOr(cltn_->First()); }
  T Next() { return ValueOr(cltn_->Next()); }
  T Previous() { return ValueOr(cltn_->Previous()); }
  T Last() { return ValueOr(cltn_->Last()); }

  int Count() const { return cltn_->Count(); }
  // True when there is storage and at least one value.
  bool HasItems() const { return cltn_->HasStorage() && cltn_->Count() > 0; }
  // The next cursor step first finds `value`: Next then gives the value
  // after it, Previous the one before; while `value` is absent every step
  // gives the sentinel.
  void SeekValue(T value) { cltn_->Seek(&value); }
  // Value i, or the sentinel outside 0 to Count() - 1.
  T At(int i) const { return ValueOr(cltn_->ElementAt(i)); }

  // Appends at the end, unsorted; false when the storage could not grow.
  virtual bool Append(T value) { return cltn_->Append(&value); }
  // Append, as a derived class may have redefined it.
  bool Add(T value) { return Append(value); }
  int IndexOf(T value) const { return cltn_->IndexOf(&value); }
  void SetAt(int i, T value) { cltn_->SetAt(i, &value); }
  // Value i against `value` as signed numbers; false outside the collection.
  bool EqualAt(int i, T value) const { return cltn_->EqualAt(i, &value); }
  bool GreaterAt(int i, T value) const { return cltn_->GreaterAt(i, &value); }
  bool LessAt(int i, T value) const { return cltn_->LessAt(i, &value); }

  // The Cltn in use, for an OrdCltn that keeps it sorted.
  NumericCltn<T>& cltn() { return *cltn_; }

 private:
  T ValueOr(const void* element) const {
    return element != nullptr ? NumericCltn<T>::Read(element) : sentinel_;
  }

  T sentinel_;
  std::optional<NumericCltn<T>> own_;
  NumericCltn<T>* cltn_ = nullptr;
};

// Sets of bulletin-board message numbers and of record ids.
using wordOrdCltn = ValueOrdCltn<std::int16_t>;
using ridOrdCltn = ValueOrdCltn<std::int32_t>;

}  // namespace po
