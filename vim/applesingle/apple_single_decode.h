#pragma once
// Reads an AppleSingle file (version 1 or 2) into what a Macintosh file
// item keeps: where the forks lie, the real name and the information
// record. The file is untrusted: the entry table and every entry must lie
// inside it, and the entries the item uses must have their sizes.

#include <cstdint>
#include <string>
#include <string_view>

#include "vim/applesingle/apple_single_format.h"

namespace po::vim {

// The file, read at any offset.
class AppleSingleFile {
 public:
  virtual ~AppleSingleFile() = default;
  virtual std::uint32_t Length() = 0;
  // True only when all `n` bytes at `offset` were read.
  virtual bool ReadAt(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t n) = 0;
};

class MemoryAppleSingleFile final : public AppleSingleFile {
 public:
  explicit MemoryAppleSingleFile(std::string_view bytes) : bytes_(bytes) {}
  std::uint32_t Length() override { return static_cast<std::uint32_t>(bytes_.size()); }
  bool ReadAt(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t n) override;

 private:
  std::string_view bytes_;
};

struct ByteRange {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;  // 0: not there
};

// The longest real name taken from a file.
inline constexpr std::size_t kLongestRealName = 255;

struct AppleSingleContents {
  std::uint32_t version = 0;  // 1 or 2
  ByteRange data_fork;
  ByteRange resource_fork;
  std::string real_name;
  bool has_icon = false;
  bool has_finder_info = false;
  // The default icon unless the file brings one; unknown dates 0.
  apple_single::MacInfoRecord info;
};

// A VIM status code: 0; 1 for a file that is not AppleSingle, whose entry
// table or an entry lies outside it, or whose icon, dates or Finder
// information have another size; 24 for a file shorter than the header
// or a read that fails.
std::uint16_t DecodeAppleSingle(AppleSingleFile& file, AppleSingleContents* contents);

}  // namespace po::vim
