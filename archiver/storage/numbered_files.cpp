#include "archiver/storage/numbered_files.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "archiver/cipher/cipher_layer.h"

namespace po::archiver {
namespace {

constexpr std::int32_t kFirstHexNumber = 100000;
constexpr std::uint32_t kHexBias = 0x87960;

}  // namespace

std::string BuildNumberedFileName(const std::string& directory, const std::string& prefix, std::int32_t number,
                                  int extension) {
  char digits[16];
  if (number >= kFirstHexNumber) {
    std::snprintf(digits, sizeof digits, "%05X", static_cast<unsigned>(number) + kHexBias);
  } else {
    std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(number));
  }
  std::string name = directory + prefix + digits;
  if (extension != 0) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", extension);
    name += suffix;
  }
  return name;
}

std::uint32_t WriteScrambledFile(FileHandle handle, std::uint32_t count, const std::uint8_t* data) {
  std::array<std::uint8_t, kBlockBytes> work{};
  std::uint32_t total = 0;
  while (total < count) {
    const std::uint32_t length = std::min<std::uint32_t>(kBlockBytes, count - total);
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
    if (ReadDbFile(handle, length, work.data()) < length) break;
    UnscrambleBlock(work.data(), buffer + total, length);
    total += length;
  }
  return total;
}

bool BufferedPutByte(FileHandle handle, std::uint8_t byte, std::uint32_t& fill, std::uint8_t* buffer) {
  if (fill >= kBlockBytes) fill = 0;
  buffer[fill++] = byte;
  if (fill < kBlockBytes) return true;
  fill = 0;
  return WriteScrambledFile(handle, kBlockBytes, buffer) == kBlockBytes;
}

}  // namespace po::archiver
