/*
 * Finds elements by binary search through the Cltn's own EqualAt and GreaterAt, and inserts a new
 * one where that search ended, which keeps the order.
 */
#include "engine/base/ord_cltn.h"

namespace po {

int OrdCltn::Find(const void* value) const {
  int insertion_point = 0;
  return BinarySearch(value, insertion_point);
}

int OrdCltn::BinarySearch(const void* value, int& insertion_point) const {
  int lo = 0;
  int hi = cltn_.Count() - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    if (cltn_.EqualAt(mid, value)) {
      insertion_point = mid;
      return mid;
    }
    if (cltn_.GreaterAt(mid, value)) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  // lo has passed every smaller element: searching 20 in {10, 30} ends with lo at 1, between the
  // two.
  insertion_point = lo;
  return -1;
}

int OrdCltn::Insert(const void* value) {
  int insertion_point = 0;
  const int found = BinarySearch(value, insertion_point);
  if (found != -1) return found;
  if (!cltn_.InsertGap(1, insertion_point)) return -1;
  cltn_.SetAt(insertion_point, value);
  return insertion_point;
}

}  // namespace po
