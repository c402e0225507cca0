#include "archiver/dos_services.h"

#include <array>
#include <vector>

#include "archiver/path_helpers.h"
#include "archiver/text_utils.h"
#include "platform/env.h"

namespace po::archiver {
namespace {

constexpr std::uint16_t kPolynomial = 0x1021;
constexpr std::uint16_t kCrcStart = 0xFFFF;

constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ kPolynomial : crc << 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

std::uint16_t BlockCrc(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t crc = kCrcStart;
  for (std::size_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
  }
  return crc;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative match with one point to fall back to after the last '*'.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || UpperCaseChar(pattern[p]) == UpperCaseChar(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::uint32_t PathFileSize(const std::string& path) {
  const std::size_t directory_length = DirectoryPartLength(path);
  const std::string directory = path.substr(0, directory_length);
  const std::string pattern = path.substr(directory_length);
  if (pattern.empty()) return 0;
  std::vector<DirectoryItem> items;
  if (CurrentEnv()->ListDirectory(directory, &items) != kDosOk) return 0;
  const DirectoryItem* found = nullptr;
  for (const DirectoryItem& item : items) {
    if (!item.regular || !WildcardMatch(pattern, item.name)) continue;
    if (found != nullptr) return 0;
    found = &item;
  }
  if (found == nullptr || found->size > 0xFFFFFFFFu) return 0;
  return static_cast<std::uint32_t>(found->size);
}

std::uint16_t HashEntryName(std::string_view text) {
  std::uint16_t hash = kCrcStart;
  for (const char ch : text.substr(0, text.find('\0'))) {
    const auto byte = static_cast<std::uint8_t>(UpperCaseChar(ch));
    for (int bit = 7; bit >= 0; --bit) {
      const bool feedback = ((hash >> 15) ^ (byte >> bit)) & 1;
      hash = static_cast<std::uint16_t>(hash << 1);
      if (feedback) hash ^= kPolynomial;
    }
  }
  return hash;
}

std::uint16_t VerifyBlock(std::span<const std::uint8_t, kBlockSize> block) {
  return BlockCrc(block.data(), kBlockSize) == kBlockResidue ? kBlockResidue : 0;
}

void SealBlock(std::span<std::uint8_t, kBlockSize> block) {
  const std::uint16_t check = static_cast<std::uint16_t>(~BlockCrc(block.data(), kBlockSize - 2));
  block[kBlockSize - 2] = static_cast<std::uint8_t>(check >> 8);
  block[kBlockSize - 1] = static_cast<std::uint8_t>(check & 0xFF);
}

}  // namespace po::archiver
