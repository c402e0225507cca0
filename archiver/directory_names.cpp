#include "archiver/directory_names.h"

#include <cstring>

#include "archiver/dos_services.h"
#include "archiver/storage/index_tables.h"
#include "archiver/storage/space_allocation.h"
#include "archiver/text_utils.h"

namespace po::archiver {
namespace {

constexpr Dbp kBucketCount = 112;
constexpr Dbp kBucketTable = 114;
constexpr std::uint32_t kBucketBytes = 8;
constexpr std::uint32_t kSlotBytes = 6;

// The text up to the first zero byte (all of it when there is none).
std::string_view UpToZero(std::string_view text) { return text.substr(0, std::min(text.find('\0'), text.size())); }

}  // namespace

std::string ReadStoredName(DbFileObject& dirvault, Dbp entry) {
  const std::uint16_t length = ReadDbWord(dirvault, entry + kEntryNameLength);
  const Dbp name = ReadDbLong(dirvault, entry + kEntryName);
  if (length == 0 || length > kLargestItem || name == 0) return {};
  const std::uint8_t* bytes = MapDbOffset(dirvault, name, length);
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::string FirstLastForm(std::string_view stored) {
  const std::string_view last = UpToZero(stored);
  if (last.size() + 1 >= stored.size()) return std::string(last);
  const std::string_view first = UpToZero(stored.substr(last.size() + 1));
  if (first.empty()) return std::string(last);
  return std::string(first) + " " + std::string(last);
}

std::string FormatDirectoryName(DbFileObject& dirvault, Dbp entry) {
  return FirstLastForm(ReadStoredName(dirvault, entry));
}

bool MatchName(std::string_view typed, std::string_view stored, std::size_t length) {
  if (typed.size() < length || stored.size() < length) return false;
  typed = typed.substr(0, length);
  stored = stored.substr(0, length);
  if (EqualBytesNoCase(typed, stored, length)) return true;
  // Either side may be in the stored form, the other in the key form.
  return EqualTextNoCase(FirstLastForm(typed), FirstLastForm(stored));
}

Dbp FindDirectoryEntryByName(DbFileObject& dirvault, std::string_view name, std::size_t length) {
  const std::uint16_t buckets = ReadDbWord(dirvault, kBucketCount);
  if (buckets == 0 || length == 0 || length > name.size() + 1) return 0;
  const std::string key = FirstLastForm(name.substr(0, length - 1));
  const std::uint16_t hash = HashEntryName(key);
  const Dbp bucket = FindIndexEntry2(dirvault, kBucketTable, kBucketBytes, hash % buckets + 1);
  if (bucket == 0) return 0;
  // The name as compared: the given bytes and their terminating zero.
  std::string typed(name.substr(0, length - 1));
  typed += '\0';
  const std::uint32_t used = ReadDbLong(dirvault, bucket + kLinkBytes);
  for (std::uint32_t n = 1; n <= used && n <= static_cast<std::uint32_t>(INT32_MAX); ++n) {
    const Dbp slot = FindIndexEntry2(dirvault, bucket, kSlotBytes, static_cast<std::int32_t>(n));
    // A slot past the blocks the table holds: the count is wrong, and no
    // later slot exists either.
    if (slot == 0) return 0;
    if (ReadDbWord(dirvault, slot) != hash) continue;
    const Dbp entry = ReadDbLong(dirvault, slot + 2);
    if (entry == 0) continue;
    if (ReadDbWord(dirvault, entry + kEntryNameLength) != length) continue;
    if (MatchName(typed, ReadStoredName(dirvault, entry), length)) return entry;
  }
  return 0;
}

}  // namespace po::archiver
