/*
 * Reads stored image content either straight from the stream or byte by byte through a 512-byte
 * buffer. Modes 7 and 9 go directly to streams_, while modes 5 and 6 go through NextByte, which
 * calls StartData once and Refill whenever the buffer runs dry. Both routes share one stream
 * position, but mode 9 does not touch the buffer's counters. A mode 7 read clears started_, so the
 * next byte read begins again at the first data byte.
 */
#include "messages/streams/fax_decrypt.h"

#include <algorithm>
#include <cstring>

#include "engine/base/engine_error.h"
#include "messages/items/seg.h"
#include "messages/record/stream_entry.h"
#include "messages/streams/stream_entries.h"

namespace po {

// own_streams_ is declared before streams_, so it is already built when its pointer is copied
// here.
FaxDecrypt::FaxDecrypt(EngineObject* items)
    : Filter(items), own_streams_(std::make_unique<Seg>(items, kStreamSelector)), streams_(own_streams_.get()) {}

FaxDecrypt::FaxDecrypt(Seg* streams) : Filter(static_cast<EngineObject*>(nullptr)), streams_(streams) {}

FaxDecrypt::~FaxDecrypt() = default;

std::int32_t FaxDecrypt::Read(std::int32_t mode, std::uint32_t n, void* buffer) {
  if (buffer == nullptr) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  switch (mode) {
    case 7: {
      if (n != kFaxHeaderSize) return 0;
      std::uint8_t* field = FirstEntry(*streams_);
      if (field == nullptr) return 0;
      total_ = StreamEntry(field).length();
      RewindStream(*streams_);
      started_ = ended_ = false;
      return static_cast<std::int32_t>(streams_->ReadStream(kFaxHeaderSize, out, true));
    }
    case 9: return static_cast<std::int32_t>(streams_->ReadStream(n, out, true));
    case 6: return n == 1 && NextByte(out) ? 1 : 0;
    case 5: {
      if (n != 4) return 0;
      for (std::uint32_t i = 0; i < 4; ++i) {
        if (!NextByte(out + i)) return 0;
      }
      return 4;
    }
    default: return err::kFailure;
  }
}

bool FaxDecrypt::StartData() {
  started_ = true;
  std::uint8_t* field = FirstEntry(*streams_);
  if (field == nullptr) {
    ended_ = true;
    return false;
  }
  total_ = StreamEntry(field).length();
  remaining_ = total_ > kFaxHeaderSize ? total_ - kFaxHeaderSize : 0;
  left_ = cursor_ = 0;
  unit_start_ = kFaxHeaderSize;
  if (remaining_ == 0 || streams_->SeekStream(kFaxHeaderSize, 0) != err::kOk) {
    ended_ = true;
    return false;
  }
  return true;
}

bool FaxDecrypt::Refill() {
  const std::uint32_t wanted = std::min<std::uint32_t>(kFaxDataUnit, remaining_);
  if (wanted == 0) return false;
  // Worked out before remaining_ drops. With total_ 1,000 the first unit starts at 1,000 - 872 =
  // 128 and the second, of 360 bytes, at 1,000 - 360 = 640.
  const std::uint32_t at = total_ - remaining_;
  if (streams_->ReadStream(wanted, buffer_.data(), true) != wanted) {
    ended_ = true;  // a damaged unit ends the data
    return false;
  }
  unit_start_ = at;
  remaining_ -= wanted;
  left_ = wanted;
  cursor_ = 0;
  return true;
}

bool FaxDecrypt::NextByte(std::uint8_t* byte) {
  if (!started_ && !StartData()) return false;
  if (ended_) return false;
  if (left_ == 0 && !Refill()) return false;
  *byte = buffer_[cursor_++];
  --left_;
  return true;
}

std::int32_t FaxDecrypt::SeekData(std::uint32_t offset) {
  // The range check below needs total_, which StartData sets.
  if (!started_) StartData();
  if (offset < kFaxHeaderSize || offset >= total_) return err::kFailure;
  // Units are read whole, so the seek goes to the start of the one holding offset. For 700 that is
  // 128 + 512 * 1 = 640, and cursor_ becomes 572 % 512 = 60.
  const std::uint32_t unit = kFaxHeaderSize + kFaxDataUnit * ((offset - kFaxHeaderSize) / kFaxDataUnit);
  if (const std::int16_t sought = streams_->SeekStream(unit, 0); sought != err::kOk) return sought;
  ended_ = false;
  remaining_ = total_ - unit;
  left_ = 0;
  if (!Refill()) return err::kFailure;
  cursor_ = (offset - kFaxHeaderSize) % kFaxDataUnit;
  left_ -= cursor_;
  return err::kOk;
}

std::uint32_t FaxDecrypt::TellData() const {
  if (!started_) return kFaxHeaderSize;
  return unit_start_ + cursor_;
}

}  // namespace po
