/*
 * Reads a file of texts into memory whole and hands out pointers to them by index or by id. An
 * 8-byte header, with the group count at offset 6, is followed by a table of 16-bit group sizes
 * and then the groups, each opening with its own table of 16-bit text offsets. Load checks the
 * sizes and the version; Text checks the offsets on each lookup. The functions at the end share
 * one instance, and the pointers they return are valid only until its next Load or Free.
 */
#include "vim/message_resources.h"

#include <cstring>
#include <new>

#include "engine/base/byte_order.h"
#include "platform/env.h"

namespace po::vim {
namespace {

constexpr std::uint32_t kHeaderSize = 8;
constexpr std::uint32_t kTextsPerGroup = 256;

// A file of the platform layer, closed when it goes.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) {
    // Resetting the handle after a failed open keeps the destructor from closing something that
    // was never opened.
    if (CurrentEnv()->Open(path, kOpenReadOnly, &handle_) != kDosOk) handle_ = kNoHandle;
  }
  ~ReadOnlyFile() {
    if (handle_ != kNoHandle) CurrentEnv()->Close(handle_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool is_open() const { return handle_ != kNoHandle; }
  // True when all `n` bytes at `offset` were read.
  bool ReadAt(std::uint32_t offset, void* buffer, std::uint32_t n) {
    std::uint32_t pos = 0;
    std::uint32_t got = 0;
    Env* env = CurrentEnv();
    if (env->Seek(handle_, static_cast<std::int32_t>(offset), SeekOrigin::kStart, &pos) != kDosOk) return false;
    return env->Read(handle_, buffer, n, &got) == kDosOk && got == n;
  }

 private:
  FileHandle handle_ = kNoHandle;
};

MessageResources& LoadedResources() {
  static MessageResources resources;
  return resources;
}

}  // namespace

VimStatus MessageResources::Load(const std::string& path) {
  // Dropping the old texts first means a failed load leaves nothing loaded, not the previous file.
  Free();
  ReadOnlyFile file(path);
  if (!file.is_open()) return MakeVimStatus(status::kOpenFailure);
  std::uint8_t header[kHeaderSize];
  if (!file.ReadAt(0, header, kHeaderSize)) return MakeVimStatus(status::kOpenFailure);
  const std::uint16_t groups = LoadLe16(header + 6);
  // Where the groups begin: with 3 groups the table ends at 8 + 6 = 14.
  const std::uint32_t table_end = kHeaderSize + 2u * groups;
  if (table_end > kLargestResourceFile) return MakeVimStatus(status::kReadFailure);
  std::vector<std::uint8_t> sizes(2u * groups);
  if (groups > 0 && !file.ReadAt(kHeaderSize, sizes.data(), 2u * groups)) return MakeVimStatus(status::kReadFailure);
  std::uint32_t total = table_end;
  for (std::uint32_t g = 0; g < groups; ++g) total += LoadLe16(sizes.data() + 2 * g);
  if (total > kLargestResourceFile) return MakeVimStatus(status::kReadFailure);

  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(total);
  } catch (const std::bad_alloc&) {
    return MakeVimStatus(status::kOutOfMemory);
  }
  // Header and size table are read again with the rest, so positions in bytes_ equal positions in
  // the file.
  if (!file.ReadAt(0, bytes.data(), total)) return MakeVimStatus(status::kReadFailure);
  // Stored before the version check because TextById reads from these members; a wrong version is
  // undone by Free.
  bytes_ = std::move(bytes);
  groups_ = groups;
  const char* version = TextById(kVersionTextId);
  if (version == nullptr || std::strcmp(version, kResourceVersion) != 0) {
    Free();
    return MakeVimStatus(status::kUnsupportedVersion);
  }
  return MakeVimStatus(status::kSuccess);
}

void MessageResources::Free() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  groups_ = 0;
}

const char* MessageResources::Text(std::uint32_t index) const {
  // Index 517 is entry 5 of group 2, whose start lies past the sizes of groups 0 and 1.
  const std::uint32_t group = index / kTextsPerGroup;
  const std::uint32_t entry = index % kTextsPerGroup;
  if (!loaded() || group >= groups_) return nullptr;
  // The sizes were summed under the file's size when it loaded.
  std::uint32_t start = kHeaderSize + 2u * groups_;
  for (std::uint32_t g = 0; g < group; ++g) start += LoadLe16(bytes_.data() + kHeaderSize + 2 * g);
  const std::uint32_t size = LoadLe16(bytes_.data() + kHeaderSize + 2 * group);
  const std::uint8_t* base = bytes_.data() + start;
  if (size < 2) return nullptr;
  // The first text follows the offset table directly, so the first offset is also the table's
  // length: 10 means 5 entries, and entry 5 is refused because it would need 12 bytes.
  const std::uint32_t table_end = LoadLe16(base);
  if (2 * entry + 2 > table_end || table_end > size) return nullptr;
  const std::uint32_t offset = LoadLe16(base + 2 * entry);
  if (offset < table_end || offset >= size) return nullptr;
  const char* text = reinterpret_cast<const char*>(base + offset);
  // The terminating zero must lie inside the group, so a caller reading the string cannot run
  // beyond it.
  if (std::memchr(text, 0, size - offset) == nullptr) return nullptr;
  return text;
}

const char* MessageResources::TextById(std::uint32_t id) const {
  if (id >= kFirstTextId) return Text(kFirstIdTextIndex + (id - kFirstTextId));
  constexpr std::uint32_t kNoError = kFirstTextId - 1;  // 0x1000: engine code 0
  constexpr std::uint32_t kLowestEngineCode = 51;
  // Ids below 0x1000 count downwards from it: 0x0FFF gives the text one after
  // kFirstEngineTextIndex, and the lowest accepted, 0x0FCD, the one 51 after.
  if (id + kLowestEngineCode < kNoError) return nullptr;
  return Text(kFirstEngineTextIndex + (kNoError - id));
}

VimStatus LoadMessageResources(const char* file_name) {
  // The name is appended as it is; no separator is put between directory and file.
  std::string path = CurrentEnv()->ProgramDirectory() + file_name;
  return LoadedResources().Load(path);
}

void FreeMessageResources() { LoadedResources().Free(); }
const char* GetResourceText(std::uint32_t index) { return LoadedResources().Text(index); }
const char* GetResourceTextById(std::uint32_t id) { return LoadedResources().TextById(id); }

}  // namespace po::vim
