/*
 * Builds AppleSingle files from a list of entries and takes such files apart again, so that tests
 * can feed an importer and judge what an exporter wrote. Numbers are written and read byte by
 * byte, which keeps the host's byte order out of both directions. The builder takes wrong values
 * as readily as right ones, while the checker gathers departures from the layout as text, next to
 * the entries it could cut out.
 */
#include "tests/vim/applesingle/apple_single_files.h"

#include <algorithm>
#include <set>

namespace po::vim::test {
namespace {

// Shifts the bytes in from the most significant down, so 00 05 16 00 gives 0x00051600. The cast
// stops a signed char of 0x80 or more from filling the upper bits with ones. Nothing is
// bounds-checked here: callers must know that at + bytes lies inside the file.
std::uint32_t Number(const std::string& file, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<std::uint8_t>(file[at + i]);
  return value;
}

}  // namespace

std::string Be16(std::uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string Be32(std::uint32_t value) { return Be16(static_cast<std::uint16_t>(value >> 16)) + Be16(value & 0xFFFF); }

std::string AppleSingleFileOf(const std::vector<FileEntry>& entries, std::uint32_t version, const std::string& filler,
                              std::uint32_t magic) {
  std::string file = Be32(magic) + Be32(version) + filler + Be16(static_cast<std::uint16_t>(entries.size()));
  // Fixed before the descriptors are appended: with two entries and a 16-byte filler, data begins
  // at 26 + 24 = 50.
  std::size_t offset = file.size() + 12 * entries.size();
  std::string data;
  for (const FileEntry& e : entries) {
    // A negative override counts as unset, so 0 can be forced too. An override changes the
    // descriptor alone; the data is still appended whole.
    const auto at = e.offset_override >= 0 ? static_cast<std::uint32_t>(e.offset_override)
                                           : static_cast<std::uint32_t>(offset + data.size());
    const auto length = e.length_override >= 0 ? static_cast<std::uint32_t>(e.length_override)
                                               : static_cast<std::uint32_t>(e.data.size());
    file += Be32(e.id) + Be32(at) + Be32(length);
    data += e.data;
  }
  return file + data;
}

CheckedFile CheckAppleSingleLayout(const std::string& file) {
  CheckedFile checked;
  auto problem = [&](const std::string& what) { checked.problems.push_back(what); };
  if (file.size() < 26) {
    problem("shorter than the 26-byte header");
    return checked;
  }
  if (Number(file, 0, 4) != 0x00051600) problem("magic number");
  if (Number(file, 4, 4) != 0x00020000) problem("version");
  if (file.substr(8, 16) != std::string(16, '\0')) problem("filler not zero");
  const std::uint32_t count = Number(file, 24, 2);
  checked.data_start = 26 + 12 * count;
  // This check must come before the loop, which reads 12 bytes per descriptor without looking at
  // the file's size.
  if (checked.data_start > file.size()) {
    problem("descriptors beyond the file");
    return checked;
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  std::set<std::uint32_t> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 26 + 12 * i;
    const std::uint32_t id = Number(file, at, 4);
    // Held in 64 bits so that offset + length cannot wrap round: 0xFFFFFFFF + 2 stays beyond the
    // file instead of becoming 1.
    const std::uint64_t offset = Number(file, at + 4, 4);
    const std::uint64_t length = Number(file, at + 8, 4);
    if (id == 0) problem("entry id 0");
    if (!seen.insert(id).second) problem("entry " + std::to_string(id) + " twice");
    if (offset < checked.data_start) problem("entry " + std::to_string(id) + " inside the header");
    if (offset + length > file.size()) {
      problem("entry " + std::to_string(id) + " beyond the file");
      // Such an entry is left out of the order, the contents and the overlap check; substr would
      // throw for an offset past the end.
      continue;
    }
    if (id == 5 && length != 256) problem("icon not 256 bytes");
    if (id == 8 && length != 16) problem("file dates not 16 bytes");
    if (id == 9 && length != 32) problem("Finder information not 32 bytes");
    checked.order.push_back(id);
    checked.entries[id] = file.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    spans.emplace_back(offset, offset + length);
  }
  // Once sorted by start, comparing neighbours is enough to find out whether there is an overlap.
  // Spans that merely touch, such as 50-54 and 54-60, pass.
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) problem("entries overlap");
  }
  return checked;
}

}  // namespace po::vim::test
