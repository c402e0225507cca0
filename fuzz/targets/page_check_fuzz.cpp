// An enciphered page with its page check: the key header (KeyBlock), the
// page check itself, the key derivation from a key record read from a file
// and the piece cipher and column scramble over a stored page.

#include <array>

#include "engine/files/block_crc.h"
#include "engine/files/column_scramble.h"
#include "engine/files/file_cipher.h"
#include "engine/files/key_block.h"
#include "engine/files/key_record.h"
#include "fuzz/support/fuzz_input.h"

using namespace po;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  KeyBlock::Bytes page{};
  const auto bytes = in.Bytes(KeyBlock::kSize);
  std::copy(bytes.begin(), bytes.end(), page.begin());

  // The check of a page as read; a sealed copy always passes.
  const bool sound = CheckBlockCrc(page.data());
  KeyBlock::Bytes sealed = page;
  SealBlockCrc(sealed.data());
  fuzz::Require(CheckBlockCrc(sealed.data()), "a sealed page passes its check");

  // The key header: a record only from a page that passes its check.
  const std::optional<KeyRecord> record = KeyBlock::FromBytes(page).Record();
  fuzz::Require(!record || sound, "a key header failing its check gives no key");
  const std::optional<KeyRecord> sealed_record = KeyBlock::FromBytes(sealed).Record();

  // Any key record, stored or taken from the input, keys the piece cipher;
  // deciphering what was enciphered gives the page back.
  const auto record_bytes = in.Bytes(KeyRecord::kSize);
  KeyRecord key = sealed_record ? *sealed_record : KeyRecord::Decode(record_bytes.data());
  FileCipher cipher;
  DeriveWorkingKey(cipher, key);
  const std::uint32_t position = static_cast<std::uint32_t>(in.Word()) * 512u;
  FileCipher reader = cipher;
  std::array<std::uint8_t, 512> work = page;
  cipher.EncipherForWrite(work.data(), work.size(), position);
  reader.DecipherAfterRead(work.data(), work.size(), position);
  fuzz::Require(work == page, "the piece cipher round-trips a page");

  // The column scramble of a unit of any length up to a page.
  const std::size_t unit = in.Word() % (page.size() + 1);
  std::array<std::uint8_t, 512> scrambled{}, back{};
  ColumnScramble::Scramble(page.data(), scrambled.data(), unit);
  ColumnScramble::Unscramble(scrambled.data(), back.data(), unit);
  fuzz::Require(std::equal(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(unit), back.begin()),
                "the column scramble round-trips a unit");
  return 0;
}
