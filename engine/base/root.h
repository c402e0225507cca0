#pragma once
// The common root of every engine class.

#include <cstddef>
#include <cstdint>

namespace po {

// Every engine object is deleted by its owner through the virtual
// destructor; the status word is 0 after construction and carries a small
// per-class condition code afterwards (11: "no current record").
class Root {
 public:
  Root() = default;
  Root(const Root&) = default;
  Root& operator=(const Root&) = default;
  virtual ~Root() = default;

  std::int16_t status() const { return status_; }
  void set_status(std::int16_t status) { status_ = status; }

 protected:
  std::int16_t status_ = 0;
};

// The engine's heap pair: EngineAlloc gives null when memory is exhausted
// (no retry, no handler); EngineRelease ignores null. Attribute buffers that
// the engine allocates for a caller are released with EngineRelease.
void* EngineAlloc(std::size_t n);
void EngineRelease(void* block);

}  // namespace po
