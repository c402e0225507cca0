/*
 * Answers questions about file names: whether one fits a pattern, how large the file behind a path
 * is, and what a name hashes to. PathFileSize lists the directory and tries WildcardMatch on its
 * regular items. Nothing is kept between calls.
 */
#include "archiver/dos_services.h"

#include <string>
#include <vector>

#include "archiver/cipher/cipher_primitives.h"
#include "archiver/path_helpers.h"
#include "archiver/text_utils.h"
#include "platform/env.h"

namespace po::archiver {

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
      // The last '*' takes one more character and matching restarts behind it. For *.DB and
      // A.B.DB, the D fails on the first B, so the run grows from one character to two.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // A dot is an ordinary character here, so *.* does not match README.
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
  // A size past 32 bits gives 0; the cast alone would turn 0x100000001 into 1.
  if (found == nullptr || found->size > 0xFFFFFFFFu) return 0;
  return static_cast<std::uint32_t>(found->size);
}

std::uint16_t HashEntryName(std::string_view text) {
  std::string upper(text.substr(0, text.find('\0')));
  UpperCaseText(upper);
  return Crc16(reinterpret_cast<const std::uint8_t*>(upper.data()), upper.size());
}

}  // namespace po::archiver
