#pragma once
// Keeps a Cltn sorted ascending and free of duplicates, under the Cltn's own
// comparisons: byte-wise for a plain Cltn, numeric for the one inside a
// wordOrdCltn or ridOrdCltn.
//
// A sorted set of numbers is a wordOrdCltn (or ridOrdCltn) for the cursor,
// seek and sentinel, and an OrdCltn over its Cltn for the sorted insert:
//
//   wordOrdCltn read(nullptr, 100, 0);
//   OrdCltn read_order(read.cltn());

#include "engine/base/cltn.h"

namespace po {

class OrdCltn {
 public:
  // Keeps `cltn` sorted; it must outlive this OrdCltn.
  explicit OrdCltn(Cltn& cltn) : cltn_(cltn) {}
  virtual ~OrdCltn() = default;
  OrdCltn(const OrdCltn&) = delete;
  OrdCltn& operator=(const OrdCltn&) = delete;

  // Index of an element equal to the value, -1 when none.
  int Find(const void* value) const;
  // Index of an element equal to the value, or -1; `insertion_point` gets
  // the index found, or else the index of the first element greater than
  // the value (the count when there is none).
  int BinarySearch(const void* value, int& insertion_point) const;
  // When the value is present, its index, changing nothing; else inserts it
  // at its insertion point and gives that index; -1 when the storage could
  // not grow.
  int Insert(const void* value);

 private:
  Cltn& cltn_;
};

}  // namespace po
