/*
 * Turns an AppleSingle file into a new item of the list. The file is probed for opening and
 * decoded before the list is touched; only then is an item added and its content streams filled.
 * The decoder yields ranges, not fork data, so the forks are copied from the file afterwards,
 * block by block. Once the item is added, a failure in filling it leads to its deletion, so
 * filling steps can simply return their status.
 */
#include "vim/applesingle/apple_single_import.h"

#include <cstring>
#include <string>

#include "engine/flat/flat_api.h"
#include "messages/items/item.h"
#include "vim/applesingle/apple_single_decode.h"
#include "vim/engine_wrappers.h"
#include "vim/stream_sources.h"

namespace po::vim {
namespace {

// Opened for writing.
constexpr int kWriteStream = 0;
// The title as a field of the item list.
constexpr AttributeCode kItemTitleField = kItemSelector;
// What the import answers when a resource fork came without Finder
// information.
constexpr EngineError kNoMacintoshData = -4;

// The named file, each read through a block source of its own (which
// opens the file read-only).
class NamedAppleSingleFile final : public AppleSingleFile {
 public:
  // Keeps the path pointer, not a copy, so the string must outlive this object. The length is
  // taken once, here.
  NamedAppleSingleFile(VimSession* session, const char* path)
      : session_(session), path_(path), length_(FileLength(session, path)) {}

  std::uint32_t Length() override { return length_; }

  bool ReadAt(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t n) override {
    if (n == 0) return true;
    VimBufferDesc desc{};
    desc.size = n;
    desc.position = offset;
    desc.file_name = path_;
    BlockSource source(session_, desc);
    std::uint32_t copied = 0;
    while (copied < n) {
      // A block may hold less than was asked for, so blocks are gathered until `n` bytes are
      // there. One larger than the rest is refused before it could overrun `buffer`.
      const std::uint32_t got = source.ReadBlock();
      if (got == 0 || got > n - copied) break;
      std::memcpy(buffer + copied, source.data(), got);
      copied += got;
    }
    return copied == n && source.status() == 0;
  }

 private:
  VimSession* session_;
  const char* path_;
  std::uint32_t length_;
};

VimBufferDesc FileRange(const char* path, const ByteRange& range) {
  VimBufferDesc desc{};
  desc.size = range.length;
  desc.position = range.offset;
  desc.file_name = path;
  return desc;
}

// Fills the item just added; a status other than 0 leaves it to be deleted.
VimStatus FillItem(VimSession* session, const char* title, const char* path, const AppleSingleContents& contents,
                   EngineObject* items) {
  // An absent or empty fork opens no content stream at all.
  if (contents.data_fork.length != 0) {
    if (VimStatus s = CopyToContentStream(session, FileRange(path, contents.data_fork), kDataForkStream, items)) {
      return s;
    }
  }
  if (contents.resource_fork.length != 0) {
    if (VimStatus s =
            CopyToContentStream(session, FileRange(path, contents.resource_fork), kResourceForkStream, items)) {
      return s;
    }
  }
  if (title == nullptr || *title == '\0') {
    // The choice yields a temporary string, which the reference keeps alive until the title is
    // set.
    const std::string& name = contents.real_name.empty() ? std::string(path) : contents.real_name;
    if (EngineError set = SetAttribute(items, kItemTitleField, name.c_str()); set != 0) return MapEngineStatus(set);
  }
  if (!contents.has_finder_info) {
    // A data fork alone is a complete item. With a resource fork the status is a failure, which
    // makes the caller delete the item, forks included.
    return contents.resource_fork.length != 0 ? MakeVimStatus(status::kFailure, kNoMacintoshData) : 0;
  }
  std::array<std::uint8_t, apple_single::kInfoRecordSize> record = EncodeInfoRecord(contents.info);
  VimBufferDesc memory{};
  // The descriptor points into the local record, which lives until the copy below has returned.
  memory.buffer = record.data();
  memory.size = static_cast<std::uint32_t>(record.size());
  return CopyToContentStream(session, memory, kMacInfoStream, items);
}

}  // namespace

VimStatus ImportAppleSingleFile(VimSession* session, const char* title, const char* path, EngineObject* items) {
  if (items == nullptr) return MakeVimStatus(status::kOutOfMemory);
  if (path == nullptr || std::strlen(path) > VimStream::kLongestFileName) return MakeVimStatus(status::kBadArgument);
  {
    // Only an open failure is answered here, as the decoder's reads report just true or false and
    // would lose that status. Other problems are left for decoding to find. The scope ends the
    // probe before the file is read again.
    VimBufferDesc whole{};
    whole.file_name = path;
    BlockSource probe(session, whole);
    if (VimStatusCode(probe.status()) == status::kOpenFailure) return probe.status();
  }
  NamedAppleSingleFile file(session, path);
  AppleSingleContents contents;
  if (const std::uint16_t decoded = DecodeAppleSingle(file, &contents); decoded != 0) return MakeVimStatus(decoded);
  // A null title is added as an empty one; FillItem treats both alike and sets a title from the
  // file.
  if (EngineError added = AddNamedEntryTranslated(items, title != nullptr ? title : ""); added != 0) {
    return MapEngineStatus(added);
  }
  const VimStatus filled = FillItem(session, title, path, contents, items);
  if (filled != 0) DeleteEntry(items);
  return filled;
}

VimStatus CopyToContentStream(VimSession* session, const VimBufferDesc& source, std::int32_t content_code,
                              EngineObject* items) {
  ItemStream* stream = OpenItemStream(items, content_code, kWriteStream);
  if (stream == nullptr) return MakeVimStatus(status::kOutOfMemory);
  // From here on the stream is open, so failures are gathered in `whole` instead of returning, and
  // every path reaches the close.
  BlockSource blocks(session, source);
  std::uint32_t copied = 0;
  bool whole = blocks.status() == 0;
  while (whole && copied < source.size) {
    const std::uint32_t got = blocks.ReadBlock();
    // An early end of the source leaves `copied` below the size, which the check after the loop
    // turns into a failure. With size 0 the loop does not run, and an empty stream is a success.
    if (got == 0) break;
    whole = WriteItemStream(stream, blocks.data(), got) == got && blocks.status() == 0;
    copied += got;
  }
  whole = whole && copied == source.size && blocks.status() == 0;
  // The close comes before the verdict because its own failure also means the content was not
  // stored.
  const EngineError closed = CloseItemStream(stream);
  return whole && closed == 0 ? 0 : MakeVimStatus(status::kFailure);
}

}  // namespace po::vim
