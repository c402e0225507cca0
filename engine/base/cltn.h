#pragma once
// A growable in-memory array of fixed-size elements with a cursor.
//
// The element operations are virtual, so that a derived collection can give
// its elements another order (NumericCltn compares them as numbers); the
// plain Cltn compares elements byte by byte. Storage grows in steps of at
// least 100 elements. When growing fails the collection frees its storage
// and stays empty for good: appends and inserts then fail and every cursor
// step gives null.
//
// Counts and indexes are ints (the stored engine used 16 bits), so a set may
// hold more than 32,767 elements.

#include <climits>
#include <cstddef>
#include <memory>

namespace po {

class Cltn {
 public:
  // What CompareAt answers for an index outside the collection: neither
  // greater, less nor equal.
  static constexpr int kNoElement = -2;

  // Allocates room for `capacity` elements of `element_size` bytes at once.
  Cltn(int capacity, std::size_t element_size);
  virtual ~Cltn();
  Cltn(const Cltn&) = delete;
  Cltn& operator=(const Cltn&) = delete;

  // Index of the first element equal to the value, -1 when none (linear).
  virtual int IndexOf(const void* value) const;
  // Appends a copy of the value; false when the storage could not grow.
  virtual bool Append(const void* value);
  // Copies element-size bytes of the value into element i (ignored outside
  // the collection).
  virtual void SetAt(int i, const void* value);
  // Element i against the value: -1, 0 or 1, comparing unsigned bytes;
  // kNoElement when i is outside the collection.
  virtual int CompareAt(int i, const void* value) const;
  virtual bool GreaterAt(int i, const void* value) const { return CompareAt(i, value) == 1; }
  virtual bool LessAt(int i, const void* value) const { return CompareAt(i, value) == -1; }
  virtual bool EqualAt(int i, const void* value) const { return CompareAt(i, value) == 0; }
  // Settles a pending seek (cursor -1) by finding the sought value; true
  // when the cursor then names an element.
  virtual bool SyncCursor();
  // Opens room for n elements before index `at` (-1, or any index outside
  // the collection: at the end), growing the storage when needed; the caller
  // fills them. False without storage, when growing failed, or when n is
  // negative or would take the count past what an int indexes.
  virtual bool InsertGap(int n, int at);

  // Cursor steps: each gives the element reached, or null when there is
  // none. After Seek, the next step first finds the sought value: Next then
  // gives the element after it, Previous the one before; while the sought
  // value is absent every step fails.
  const void* First();
  const void* Next();
  const void* Previous();
  const void* Last();
  // Makes a seek for a copy of the value pending (cursor -1).
  void Seek(const void* value);

  // Element i, or null outside the collection.
  const void* ElementAt(int i) const;
  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  std::size_t ElementSize() const { return element_size_; }
  int Cursor() const { return cursor_; }
  bool HasStorage() const { return storage_ != nullptr; }

 private:
  bool Grow(int needed);
  // The most elements whose bytes an int still counts.
  int MaxCount() const { return static_cast<int>(INT_MAX / element_size_); }
  std::byte* Element(int i) const {
    return storage_.get() + static_cast<std::size_t>(i) * element_size_;
  }
  bool IsIndex(int i) const { return storage_ != nullptr && i >= 0 && i < count_; }

  std::unique_ptr<std::byte[]> storage_;
  std::unique_ptr<std::byte[]> sought_;
  int count_ = 0;
  int capacity_ = 0;
  std::size_t element_size_;
  int cursor_ = 0;  // -1: a seek is pending
};

}  // namespace po
