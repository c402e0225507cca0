#pragma once
// The PCX run-length code: a byte of 0xC0 or more is a count (its low six
// bits) that repeats the byte after it; a smaller byte stands for itself.
//
// PCXTrans reads run-length data from the stored-content reader (mode 6):
// mode 1 copies coded units covering n bitmap bytes (the coded bytes
// copied, at most 2 x n), mode 10 expands units until at least n bytes are
// made (a run is made whole, so up to n + 62; the caller's buffer must
// hold that much).
// PCXEncode codes bitmap lines that it reads from the Group 3 decoder
// (mode 2): mode 1 codes n bytes (at most 2 x n coded bytes).

#include <cstdint>

#include "messages/streams/filter.h"

namespace po {

// The most bytes PCXTrans mode 10 makes beyond what it was asked for.
inline constexpr std::uint32_t kRunOverhang = 62;

class PCXTrans : public Filter {
 public:
  explicit PCXTrans(Filter* reader) : Filter(reader) {}
  std::int32_t Read(std::int32_t mode, std::uint32_t n, void* buffer) override;
  std::int32_t Write(std::int32_t, std::uint32_t, const void*) override { return 0; }

 private:
  bool Next(std::uint8_t* byte);
  std::int32_t CopyUnits(std::uint32_t n, std::uint8_t* out);
  std::int32_t Expand(std::uint32_t n, std::uint8_t* out);
};

class PCXEncode : public Filter {
 public:
  explicit PCXEncode(Filter* decoder) : Filter(decoder) {}
  std::int32_t Read(std::int32_t mode, std::uint32_t n, void* buffer) override;
  std::int32_t Write(std::int32_t, std::uint32_t, const void*) override { return 0; }

 private:
  bool Next(std::uint8_t* byte);
  std::int32_t EncodeLine(std::uint32_t n, std::uint8_t* out);
};

}  // namespace po
