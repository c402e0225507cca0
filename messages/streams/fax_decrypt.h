#pragma once
// FaxDecrypt: the reader of stored image and fax content. The content is a
// 128-byte header in PCX layout, stored as one transposed unit at stream
// offset 0, then the data in transposed units of 512 bytes (the last one
// shorter).
//
// Read modes: 7 the header (n must be 128), 9 n bytes at the stream's
// position, 6 one data byte (n 1), 5 four data bytes (n 4); others -1.

#include <array>
#include <cstdint>
#include <memory>

#include "messages/streams/filter.h"

namespace po {

class Seg;

inline constexpr std::uint32_t kFaxHeaderSize = 128;
inline constexpr std::uint32_t kFaxDataUnit = 512;

class FaxDecrypt : public Filter {
 public:
  // Over the current item of `items`, with a list of its own.
  explicit FaxDecrypt(EngineObject* items);
  // Over `streams`, which stays the caller's.
  explicit FaxDecrypt(Seg* streams);
  ~FaxDecrypt() override;

  std::int32_t Read(std::int32_t mode, std::uint32_t n, void* buffer) override;
  std::int32_t Write(std::int32_t, std::uint32_t, const void*) override { return 0; }

  // Positions the data reads at `offset`, counted from the start of the
  // content (the first data byte is 128): 0, or -1 for an offset inside
  // the header or past the data, or a unit that cannot be read whole.
  std::int32_t SeekData(std::uint32_t offset);
  // The content offset of the next data byte.
  std::uint32_t TellData() const;
  Seg& streams() { return *streams_; }

 private:
  bool StartData();
  // The next data byte; false at the end of the data or after a unit that
  // could not be read whole, which ends the data.
  bool NextByte(std::uint8_t* byte);
  bool Refill();

  std::unique_ptr<Seg> own_streams_;
  Seg* streams_;
  bool started_ = false;
  bool ended_ = false;
  std::uint32_t remaining_ = 0;  // data bytes not yet in the buffer
  std::uint32_t left_ = 0;       // bytes left in the buffer
  std::uint32_t cursor_ = 0;
  std::uint32_t unit_start_ = 0;  // content offset of the buffer's first byte
  std::uint32_t total_ = 0;
  std::array<std::uint8_t, kFaxDataUnit> buffer_{};
};

}  // namespace po
