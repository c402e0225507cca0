/*
 * Passes each call on to the inner filter if there is one, and otherwise answers 0, or n for Read
 * and Write.
 */
#include "messages/streams/filter.h"

#include "engine/base/engine_object.h"

namespace po {

Filter::Filter(EngineObject* owner) : owner_(owner), session_(owner != nullptr ? owner->session() : nullptr) {}

// The session is copied once, so a later set_inner leaves it as it was.
Filter::Filter(Filter* inner) : inner_(inner), session_(inner != nullptr ? inner->session() : nullptr) {}

std::int32_t Filter::Open(std::int32_t value, std::int32_t code) {
  return inner_ != nullptr ? inner_->Open(value, code) : 0;
}

std::int32_t Filter::Close(std::int32_t value) { return inner_ != nullptr ? inner_->Close(value) : 0; }

std::int32_t Filter::Select(std::int32_t code) { return inner_ != nullptr ? inner_->Select(code) : 0; }

std::int32_t Filter::Read(std::int32_t mode, std::uint32_t n, void* buffer) {
  // Without an inner filter the buffer stays untouched although n is returned.
  return inner_ != nullptr ? inner_->Read(mode, n, buffer) : static_cast<std::int32_t>(n);
}

std::int32_t Filter::Write(std::int32_t mode, std::uint32_t n, const void* buffer) {
  return inner_ != nullptr ? inner_->Write(mode, n, buffer) : static_cast<std::int32_t>(n);
}

}  // namespace po
