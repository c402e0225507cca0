#pragma once
// SHELVER's resource file: numbered texts in groups. All numbers are 16-bit
// little-endian:
//   0   6 bytes       not read
//   6   N             number of groups (at most 256)
//   8   2 x N         size in bytes of each group, group 0 first
//   8 + 2N            the groups' bytes, one after another
// A group is a table of 16-bit offsets, entry i at byte 2i, followed by the
// zero-terminated texts; text i starts at the group's start plus entry i.
// Numbers below 256 are texts of group 0, the common group; from 256 on,
// (number / 256) - 1 selects one of the loaded kind's groups and
// number % 256 the text in it.
//
// The file's bytes are untrusted: every size and offset is checked while
// loading, and a lookup never reads outside what was loaded.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace po::archiver {

namespace resource_result {
inline constexpr int kLoaded = 1;
inline constexpr int kNotFound = -1;
inline constexpr int kNoMemory = -2;
inline constexpr int kWrongVersion = -3;
inline constexpr int kDamaged = -4;
}  // namespace resource_result

// The kind SHELVER loads: groups 1 to 3, which hold every text it uses.
inline constexpr int kShelverResourceKind = 1;
inline constexpr int kMaxResourceGroups = 256;
// The first five bytes of text 0 of group 0.
inline constexpr std::string_view kResourceVersion{"\x04\x00\x00\x00\x01", 5};

// The message for a failed load's result ("R0002  Resource file not
// found."); empty for any other result.
std::string ResourceErrorText(int result);

class ResourceFile {
 public:
  // Loads group 0 and the groups of `kind`; a resource_result code. A failed
  // load leaves nothing loaded.
  int Load(const std::string& path, int kind);
  bool loaded() const { return loaded_; }
  // The text of that number; empty when nothing is loaded or the file holds
  // no such text.
  std::string_view Get(std::uint16_t number) const;

 private:
  struct Group {
    std::string bytes;
    std::vector<std::uint16_t> offsets;  // one per text
  };

  std::string_view TextOf(const Group& group, std::size_t index) const;

  bool loaded_ = false;
  Group common_;
  std::vector<Group> kind_groups_;
};

// The bytes of a resource file holding `groups`, each a list of texts by
// index (group 0's text 0 should be kResourceVersion). Texts must not hold
// a zero byte, except the version record.
std::string EncodeResourceFile(const std::vector<std::vector<std::string>>& groups);

}  // namespace po::archiver
