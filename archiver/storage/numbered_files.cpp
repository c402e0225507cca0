/*
 * Builds the names of numbered files and moves their contents through the cipher layer in blocks
 * of kBlockBytes. Writing and reading cut the data at the same points, with a shorter last block
 * when the count is no multiple, and both return the bytes done so that a caller can tell a short
 * transfer.
 */
#include "archiver/storage/numbered_files.h"

#include <algorithm>
#include <array>

#include "archiver/cipher/cipher_layer.h"
#include "archiver/text_utils.h"

namespace po::archiver {
namespace {

constexpr std::int32_t kFirstHexNumber = 100000;
constexpr std::uint32_t kHexBias = 0x87960;

}  // namespace

std::string BuildNumberedFileName(const std::string& directory, const std::string& prefix, std::int32_t number,
                                  int extension) {
  std::string name = directory + prefix;
  // The bias makes 100000 come out as hex A0000, so up to 493215 the name starts with a letter and
  // cannot match a decimal one such as 99999.
  name += number >= kFirstHexNumber ? FormatHexLong(static_cast<std::uint32_t>(number) + kHexBias, 5, '0')
                                    : FormatDecimal(number, 5, '0');
  if (extension != 0) name += "." + FormatDecimal(extension, 3, '0');
  return name;
}

std::uint32_t WriteScrambledFile(FileHandle handle, std::uint32_t count, const std::uint8_t* data) {
  std::array<std::uint8_t, kBlockBytes> work{};
  std::uint32_t total = 0;
  while (total < count) {
    const std::uint32_t length = std::min<std::uint32_t>(kBlockBytes, count - total);
    // Scrambled into a work block, so the caller's data stays as it was.
    ScrambleBlock(data + total, work.data(), length);
    const std::uint32_t put = WriteDbFile(handle, length, work.data());
    total += put;
    if (put < length) break;
  }
  return total;
}

std::uint32_t ReadScrambledFile(FileHandle handle, std::uint32_t count, std::uint8_t* buffer) {
  std::array<std::uint8_t, kBlockBytes> work{};
  std::uint32_t total = 0;
  while (total < count) {
    const std::uint32_t length = std::min<std::uint32_t>(kBlockBytes, count - total);
    // A block read short is neither unscrambled nor counted.
    if (ReadDbFile(handle, length, work.data()) < length) break;
    UnscrambleBlock(work.data(), buffer + total, length);
    total += length;
  }
  return total;
}

bool BufferedPutByte(FileHandle handle, std::uint8_t byte, std::uint32_t& fill, std::uint8_t* buffer) {
  // The buffer must hold kBlockBytes. It is written only when full, so the caller has to write a
  // partly filled rest itself.
  if (fill >= kBlockBytes) fill = 0;
  buffer[fill++] = byte;
  if (fill < kBlockBytes) return true;
  fill = 0;
  return WriteScrambledFile(handle, kBlockBytes, buffer) == kBlockBytes;
}

}  // namespace po::archiver
