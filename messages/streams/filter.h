#pragma once
// Filter: one link of a chain that moves item content between a message,
// memory and DOS files. Each operation may pass what it does on to an
// inner filter; without one it answers the neutral value. The mode of Read
// and Write belongs to each class; bit 0x10000000 marks data that a filter
// lower in the chain has already moved.

#include <cstdint>

#include "engine/base/root.h"

namespace po {

class EngineObject;
class Session;

inline constexpr std::int32_t kMovedBit = 0x10000000;

class Filter : public Root {
 public:
  // A filter made for `owner` (an item list or a session), or none.
  explicit Filter(EngineObject* owner);
  // A filter over `inner`, which stays the caller's; it has no owner.
  explicit Filter(Filter* inner);
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;
  ~Filter() override = default;

  // Prepares a stream for reading.
  virtual std::int32_t Open(std::int32_t value, std::int32_t code);
  // Finishes a stream.
  virtual std::int32_t Close(std::int32_t value);
  // Prepares a stream for writing.
  virtual std::int32_t Select(std::int32_t code);
  std::int32_t Finish() { return Close(0); }
  // Moves data out; a count or a result.
  virtual std::int32_t Read(std::int32_t mode, std::uint32_t n, void* buffer);
  // Moves data in; a count or a result.
  virtual std::int32_t Write(std::int32_t mode, std::uint32_t n, const void* buffer);

  EngineObject* owner() const { return owner_; }
  Filter* inner() const { return inner_; }
  Session* session() const { return session_; }

 protected:
  void set_inner(Filter* inner) { inner_ = inner; }

 private:
  EngineObject* owner_ = nullptr;
  Filter* inner_ = nullptr;
  Session* session_ = nullptr;
};

}  // namespace po
