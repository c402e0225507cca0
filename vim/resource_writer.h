#pragma once
// Writes a message resource file in the layout message_resources.h reads:
// the build writes vimmsg.ri with it, and tests write damaged ones.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace po::vim {

class ResourceFileWriter {
 public:
  // Puts `text` at `index` (group index / 256, entry index % 256). Entries
  // of a group below its highest index that were never set get an empty
  // text; a group's table ends at its highest index set.
  void Set(std::uint32_t index, const std::string& text) { texts_[index] = text; }

  // The file's bytes, or nullopt when they would not fit the 65,535 bytes
  // a resource file may have (or a group its 65,535).
  std::optional<std::vector<std::uint8_t>> Bytes() const;

 private:
  std::map<std::uint32_t, std::string> texts_;
};

}  // namespace po::vim
