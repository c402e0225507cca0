#pragma once
// FaxBuf: the buffered stream of a fax item (content code 0x10), in
// 4,096-byte blocks through the column transposition. A reader gets a
// complete PCX file: the rewritten header first, then the run-length data
// (PCXFile read modes 7 and 9). A writer gives a PCX file: its first 128
// bytes, the header, are stored as a unit of their own, the rest in full
// 4,096-byte units and a shorter last one, as the stored form requires.

#include <cstdint>
#include <memory>

#include "messages/streams/item_buf.h"

namespace po {

class PCXFile;

inline constexpr std::uint16_t kFaxBlockSize = 4096;

class FaxBuf : public ItemBuf {
 public:
  explicit FaxBuf(Seg* streams);
  ~FaxBuf() override;

  std::int16_t Open(std::int32_t code, std::uint16_t flags) override;
  std::int16_t Flush() override;
  // Fax streams are not positioned: -1.
  std::int32_t Seek(std::uint32_t, int) override { return -1; }

 protected:
  std::uint32_t ReadBlock(std::uint32_t n, std::uint8_t* block) override;
  std::uint8_t* FindEntry(std::int32_t code) override;
  bool WriteFullBlock() override;

 private:
  // Stores the header unit and moves the rest of the filled part to the
  // buffer's start. False when the header unit did not go through.
  bool WriteHeaderUnit();

  std::unique_ptr<PCXFile> pcx_;
  bool header_written_ = false;
};

}  // namespace po
