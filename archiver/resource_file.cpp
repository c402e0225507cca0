#include "archiver/resource_file.h"

#include <new>
#include <optional>

#include "archiver/dos_services.h"
#include "archiver/files/dos_calls.h"

namespace po::archiver {
namespace {

using namespace resource_result;

struct GroupRange {
  int first;
  int last;
};

// The groups each kind loads besides group 0.
std::optional<GroupRange> GroupsOfKind(int kind) {
  switch (kind) {
    case 1: return GroupRange{1, 3};
    case 2: return GroupRange{5, 6};
    case 3: return GroupRange{9, 9};
    case 4: return GroupRange{10, 10};
    case 7: return GroupRange{7, 7};
    case 8: return GroupRange{8, 8};
    case 9: return GroupRange{4, 4};
    case 11: return GroupRange{11, 11};
    case 17: return GroupRange{0, 0};
    case 19: return GroupRange{12, 12};
    default: return std::nullopt;
  }
}

std::uint16_t WordAt(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void PutWord(std::string& out, std::size_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// kLoaded, kNoMemory, or kDamaged for a short read.
int ReadExactly(FileHandle handle, std::uint32_t offset, std::uint32_t count, std::string* out) {
  try {
    out->assign(count, '\0');
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  DosSeek(handle, offset);
  return DosRead(handle, count, out->data()) == count ? kLoaded : kDamaged;
}

// The offset table of a group: the entries before the first text. Every
// entry must point past the table and at a text whose zero lies inside the
// group.
bool SplitGroup(std::string_view bytes, std::vector<std::uint16_t>* offsets) {
  offsets->clear();
  std::size_t table_end = bytes.size();
  for (std::size_t i = 0; 2 * i + 2 <= table_end; ++i) {
    const std::uint16_t offset = WordAt(bytes, 2 * i);
    if (offset < 2 * i + 2 || offset >= bytes.size()) return false;
    if (bytes.find('\0', offset) == std::string_view::npos) return false;
    if (offset < table_end) table_end = offset;
    offsets->push_back(offset);
  }
  return true;
}

}  // namespace

std::string ResourceErrorText(int result) {
  switch (result) {
    case kNotFound: return "R0002  Resource file not found.";
    case kNoMemory: return "R0001  Insufficient memory to load resource file.";
    case kWrongVersion: return "R0003  Resource file version incorrect.";
    case kDamaged: return "R0004  Resource file corrupted.";
    default: return "";
  }
}

int ResourceFile::Load(const std::string& path, int kind) {
  loaded_ = false;
  common_ = Group{};
  kind_groups_.clear();
  const std::optional<GroupRange> range = GroupsOfKind(kind);
  if (PathFileSize(path) == 0) return kNotFound;
  const FileHandle opened = DosOpen(path, kOpenReadOnly);
  if (opened == kNoHandle) return kNotFound;
  DosHandle file(opened);
  std::string head;
  if (const int read = ReadExactly(file.get(), 6, 2, &head); read != kLoaded) return read;
  const std::uint16_t count = WordAt(head, 0);
  // The kind's last group must be one of the file's groups.
  if (!range || count > kMaxResourceGroups || count <= range->last) return kDamaged;
  std::string size_table;
  if (const int read = ReadExactly(file.get(), 8, 2u * count, &size_table); read != kLoaded) return read;
  std::uint32_t group_start = 8u + 2u * count;
  std::vector<Group> groups;
  for (int g = 0; g <= range->last; ++g) {
    const std::uint16_t size = WordAt(size_table, 2u * static_cast<std::size_t>(g));
    if (g == 0 || g >= range->first) {
      Group group;
      if (const int read = ReadExactly(file.get(), group_start, size, &group.bytes); read != kLoaded) return read;
      if (!SplitGroup(group.bytes, &group.offsets)) return kDamaged;
      groups.push_back(std::move(group));
    }
    group_start += size;
  }
  common_ = std::move(groups.front());
  if (common_.offsets.empty() || common_.offsets[0] + kResourceVersion.size() > common_.bytes.size()) {
    common_ = Group{};
    return kDamaged;
  }
  if (std::string_view(common_.bytes).substr(common_.offsets[0], kResourceVersion.size()) != kResourceVersion) {
    common_ = Group{};
    return kWrongVersion;
  }
  if (range->first > 0) kind_groups_.assign(std::make_move_iterator(groups.begin() + 1), std::make_move_iterator(groups.end()));
  loaded_ = true;
  return kLoaded;
}

std::string_view ResourceFile::TextOf(const Group& group, std::size_t index) const {
  if (index >= group.offsets.size()) return {};
  const std::string_view bytes = group.bytes;
  const std::size_t start = group.offsets[index];
  return bytes.substr(start, bytes.find('\0', start) - start);
}

std::string_view ResourceFile::Get(std::uint16_t number) const {
  if (!loaded_) return {};
  if (number < 256) return TextOf(common_, number);
  const std::size_t group = number / 256 - 1;
  if (group >= kind_groups_.size()) return {};
  return TextOf(kind_groups_[group], number % 256);
}

std::string EncodeResourceFile(const std::vector<std::vector<std::string>>& groups) {
  std::vector<std::string> encoded;
  for (const std::vector<std::string>& texts : groups) {
    std::string table;
    std::string body;
    std::size_t offset = 2 * texts.size();
    for (const std::string& text : texts) {
      PutWord(table, offset);
      body += text;
      body += '\0';
      offset += text.size() + 1;
    }
    encoded.push_back(table + body);
  }
  std::string file(6, '\0');
  PutWord(file, encoded.size());
  for (const std::string& group : encoded) PutWord(file, group.size());
  for (const std::string& group : encoded) file += group;
  return file;
}

}  // namespace po::archiver
