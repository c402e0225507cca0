/*
 * Lays out indexed texts as one binary file: an eight-byte header with the group count at offset
 * 6, a table of 16-bit group sizes, then the groups. Bytes() takes the groups in order from
 * GroupBytes(), which gives each its own offset table and zero-ended texts. Either gives up once a
 * size passes kLargestResourceFile.
 */
#include "vim/resource_writer.h"

#include "engine/base/byte_order.h"
#include "vim/message_resources.h"

namespace po::vim {
namespace {

constexpr std::uint32_t kTextsPerGroup = 256;

// One group: the offset table, then the texts in index order.
std::optional<std::vector<std::uint8_t>> GroupBytes(const std::map<std::uint32_t, std::string>& texts,
                                                    std::uint32_t group) {
  std::vector<std::string> entries;
  for (const auto& [index, text] : texts) {
    if (index / kTextsPerGroup != group) continue;
    // The map is in ascending order, so the list only grows here, and gaps become empty texts: 256
    // and 259 alone give group 1 four entries, the middle two empty.
    entries.resize(index % kTextsPerGroup + 1);
    entries[index % kTextsPerGroup] = text;
  }
  std::vector<std::uint8_t> bytes(2 * entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Tested before the cast below, which would cut a larger offset to 16 bits.
    if (bytes.size() > kLargestResourceFile) return std::nullopt;
    StoreLe16(bytes.data() + 2 * i, static_cast<std::uint16_t>(bytes.size()));
    bytes.insert(bytes.end(), entries[i].begin(), entries[i].end());
    bytes.push_back(0);
  }
  if (bytes.size() > kLargestResourceFile) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ResourceFileWriter::Bytes() const {
  // A highest index of 600 gives 600 / 256 + 1 = 3 groups; one without texts is stored with size
  // 0.
  const std::uint32_t groups = texts_.empty() ? 0 : texts_.rbegin()->first / kTextsPerGroup + 1;
  if (8 + 2 * groups > kLargestResourceFile) return std::nullopt;
  std::vector<std::uint8_t> file(8 + 2 * groups, 0);
  StoreLe16(file.data() + 6, static_cast<std::uint16_t>(groups));
  for (std::uint32_t g = 0; g < groups; ++g) {
    std::optional<std::vector<std::uint8_t>> group = GroupBytes(texts_, g);
    if (!group) return std::nullopt;
    StoreLe16(file.data() + 8 + 2 * g, static_cast<std::uint16_t>(group->size()));
    file.insert(file.end(), group->begin(), group->end());
    if (file.size() > kLargestResourceFile) return std::nullopt;
  }
  return file;
}

}  // namespace po::vim
