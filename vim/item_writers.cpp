#include "vim/item_writers.h"

#include <cstring>
#include <memory>
#include <new>

#include "engine/base/byte_order.h"
#include "vim/applesingle/apple_single_import.h"
#include "vim/charset.h"
#include "vim/configured_names.h"
#include "vim/draft_message.h"
#include "vim/engine_wrappers.h"
#include "vim/name_at_post_office.h"
#include "vim/rich_text_lines.h"
#include "vim/stored_message_codes.h"
#include "vim/stream_sources.h"

namespace po::vim {
namespace {

constexpr AttributeCode kTextRecordCode = 3;
constexpr AttributeCode kImportFileCode = 8;
constexpr int kOpenForWriting = 0;

constexpr std::uint32_t kFileForm = 55;
constexpr std::uint32_t kMacintoshForm = 5;

// A rich-text line: 80 characters and CR LF; its runs, two bytes a
// character at most, and the zero.
constexpr std::size_t kRichLineSize = 82;
constexpr std::size_t kRichRunsSize = 2 * kRichLineSize + 1;

constexpr char kLineEnd[] = "\r\n";

VimStatus Status(std::uint16_t code) { return MakeVimStatus(code); }

// A title the caller gives: none for null or the empty text.
bool Given(const char* title) { return title != nullptr && *title != 0; }

// An item stream of the draft's current item, closed when it goes.
struct StreamCloser {
  void operator()(ItemStream* stream) const {
    try {
      CloseItemStream(stream);
    } catch (...) {
      // Let go while a fatal engine error unwinds: the item goes too.
    }
  }
};
using OwnedStream = std::unique_ptr<ItemStream, StreamCloser>;

// The item a writer has just added, deleted again unless the writer keeps
// it: every failure after the add, a fatal engine error's unwinding
// included, leaves the draft without it. (The item lives in the record
// being composed: deleting it writes no database file.)
class NewItem {
 public:
  explicit NewItem(EngineObject* items) : items_(items) {}
  ~NewItem() {
    if (items_ == nullptr) return;
    try {
      DeleteEntry(items_);
    } catch (...) {
    }
  }
  NewItem(const NewItem&) = delete;
  NewItem& operator=(const NewItem&) = delete;

  // Keeps the item when `result` is 0; answers `result`.
  VimStatus Finish(VimStatus result) {
    if (result == 0) items_ = nullptr;
    return result;
  }

 private:
  EngineObject* items_;
};

// The caller's descriptor as a source: a buffer is memory (its file name
// is not looked at), else a file read from its start. 5 for neither, or
// for memory without bytes.
VimStatus ResolveSource(const VimBufferDesc& given, VimBufferDesc* source) {
  *source = given;
  if (given.buffer != nullptr) {
    source->file_name = nullptr;
    return Status(given.size != 0 ? status::kSuccess : status::kBadArgument);
  }
  if (given.file_name == nullptr) return Status(status::kBadArgument);
  source->size = 0;
  source->position = 0;
  return Status(status::kSuccess);
}

// Adds an item of `content_code` titled `title` and opens its stream of
// `stream_code` for writing.
VimStatus AddItemWithStream(EngineObject* items, std::int32_t content_code, const char* title, OwnedStream* stream,
                            std::unique_ptr<NewItem>* added) {
  const EngineError made =
      AddFromObjectTranslated(items, nullptr, static_cast<std::uint32_t>(content_code), title != nullptr ? title : "");
  if (made != err::kOk) return MapEngineStatus(made);
  *added = std::make_unique<NewItem>(items);
  stream->reset(OpenItemStream(items, content_code, kOpenForWriting));
  return Status(*stream != nullptr ? status::kSuccess : status::kOutOfMemory);
}

VimStatus CloseStream(OwnedStream* stream) { return MapEngineStatus(CloseItemStream(stream->release())); }

VimStatus WriteTextRecord(EngineObject* items, const TextAttributeRecord& record) {
  const TextItemTransfer transfer = TextTransferOf(EncodeTextAttributeRecord(record));
  return MapEngineStatus(SetAttribute(items, kTextRecordCode, &transfer));
}

// Writes the source's lines, each translated toward the engine and ended
// by CR LF; counts them.
VimStatus WriteLines(ItemStream* stream, BlockSource& source, std::uint16_t* lines) {
  std::array<std::uint8_t, LineSource::kLineBlock> line{};
  while (source.remaining() > 0) {
    const std::uint32_t n = source.Read();
    if (source.status() != 0) return source.status();
    if (n > line.size()) return Status(status::kFailure);
    if (n > 0) ToEngineCharset(line.data(), source.data(), n);
    if (WriteItemStream(stream, line.data(), n) != n) return Status(status::kReadFailure);
    if (WriteItemStream(stream, kLineEnd, 2) != 2) return Status(status::kWriteFailure);
    ++*lines;
  }
  return Status(status::kSuccess);
}

VimStatus WriteTextItem(DraftMessage& draft, const char* title, const VimBufferDesc& given, bool wrap) {
  VimBufferDesc desc;
  VimStatus result = ResolveSource(given, &desc);
  if (result != 0) return result;
  EngineObject* items = draft.Items();
  if (items == nullptr) return Status(status::kOutOfMemory);
  std::unique_ptr<LineSource> source(wrap ? new (std::nothrow) WrapSource(draft.session(), desc)
                                          : new (std::nothrow) LineSource(draft.session(), desc));
  if (source == nullptr) return Status(status::kOutOfMemory);
  if (source->status() != 0) return source->status();
  if (source->remaining() > kLargestTextItem) return Status(status::kFailure);

  // The stream goes before the item it writes.
  std::unique_ptr<NewItem> added;
  OwnedStream stream;
  result = AddItemWithStream(items, stored::kTextBody,
                             Given(title) ? title : ConfiguredNameText(ConfiguredName::kTextItemTitle), &stream,
                             &added);
  if (result != 0) return result;
  TextAttributeRecord record;
  result = WriteLines(stream.get(), *source, &record.line_count);
  const VimStatus closed = CloseStream(&stream);
  if (result == 0) result = closed;
  if (result != 0) return added->Finish(result);
  record.text_size = desc.buffer != nullptr ? desc.size : 0;
  return added->Finish(WriteTextRecord(items, record));
}

// The title of an item named after its file when the caller gives none.
const char* TitleOrFileName(const char* title, const VimBufferDesc& desc) {
  return Given(title) ? title : desc.file_name;
}

VimStatus WriteFaxItem(DraftMessage& draft, const char* title, const VimBufferDesc& given) {
  VimBufferDesc desc;
  VimStatus result = ResolveSource(given, &desc);
  if (result != 0) return result;
  EngineObject* items = draft.Items();
  if (items == nullptr) return Status(status::kOutOfMemory);
  BlockSource source(draft.session(), desc);
  if (source.status() != 0) return source.status();

  // The stream goes before the item it writes.
  std::unique_ptr<NewItem> added;
  OwnedStream stream;
  result = AddItemWithStream(items, stored::kFaxContent, TitleOrFileName(title, desc), &stream, &added);
  if (result != 0) return result;
  while (result == 0 && source.remaining() > 0) {
    const std::uint32_t n = source.ReadBlock();
    if (source.status() != 0) {
      result = source.status();
    } else if (WriteItemStream(stream.get(), source.data(), n) != n) {
      result = Status(status::kFailure);
    }
  }
  const VimStatus closed = CloseStream(&stream);
  return added->Finish(result != 0 ? result : closed);
}

VimStatus WriteRichLines(ItemStream* text, ItemStream* runs, RichTextLines& reader, std::uint16_t* lines) {
  std::array<char, kRichLineSize> line{};
  std::array<std::uint8_t, kRichRunsSize> line_runs{};
  std::uint32_t total = 0;
  std::size_t text_length = 0;
  std::size_t runs_length = 0;
  while (reader.ReadLine(line.data(), line.size(), &text_length, line_runs.data(), line_runs.size(), &runs_length)) {
    if (text_length > line.size() || runs_length > line_runs.size()) return Status(status::kFailure);
    total += static_cast<std::uint32_t>(text_length);
    if (total > kLargestTextItem) return Status(status::kFailure);
    const auto n = static_cast<std::uint32_t>(text_length);
    if (WriteItemStream(text, line.data(), n) != n) return Status(status::kReadFailure);
    const auto r = static_cast<std::uint32_t>(runs_length);
    if (WriteItemStream(runs, line_runs.data(), r) != r) return Status(status::kWriteFailure);
    ++*lines;
  }
  return Status(status::kSuccess);
}

VimStatus WriteRtfItem(DraftMessage& draft, const char* title, const VimBufferDesc& given) {
  VimBufferDesc desc;
  VimStatus result = ResolveSource(given, &desc);
  if (result != 0) return result;
  EngineObject* items = draft.Items();
  if (items == nullptr) return Status(status::kOutOfMemory);
  RtfSource source(draft.session(), desc);
  if (source.status() != 0) return source.status();
  std::unique_ptr<RichTextLines> reader = OpenRichTextLines(source);
  if (reader == nullptr) return Status(status::kNotSupported);
  if (!reader->ReadHeader()) return Status(status::kFailure);

  std::unique_ptr<NewItem> added;
  OwnedStream text;
  result = AddItemWithStream(items, stored::kTextBody, TitleOrFileName(title, desc), &text, &added);
  if (result != 0) return result;
  OwnedStream runs(OpenItemStream(items, stored::kTextAttributeRuns, kOpenForWriting));
  if (runs == nullptr) return Status(status::kOutOfMemory);
  TextAttributeRecord record;
  record.text_class = TextAttributeRecord::kRichText;
  result = WriteRichLines(text.get(), runs.get(), *reader, &record.line_count);
  const VimStatus text_closed = CloseStream(&text);
  const VimStatus runs_closed = CloseStream(&runs);
  if (result == 0) result = text_closed != 0 ? text_closed : runs_closed;
  if (result != 0) return added->Finish(result);
  return added->Finish(WriteTextRecord(items, record));
}

VimStatus WritePlainFileItem(DraftMessage& draft, const char* title, const char* path) {
  {
    // The file must be there and readable before the draft changes.
    VimBufferDesc desc{};
    desc.file_name = path;
    BlockSource probe(draft.session(), desc);
    if (probe.status() != 0) return probe.status();
  }
  EngineObject* items = draft.Items();
  if (items == nullptr) return Status(status::kOutOfMemory);
  const EngineError made = AddNamedEntryTranslated(items, Given(title) ? title : path);
  if (made != err::kOk) return MapEngineStatus(made);
  NewItem added(items);
  const EngineError copied = SetAttribute(items, kImportFileCode, path);
  return added.Finish(copied == err::kFailure ? Status(status::kOpenFailure) : MapEngineStatus(copied));
}

}  // namespace

std::array<std::uint8_t, TextAttributeRecord::kSize> EncodeTextAttributeRecord(const TextAttributeRecord& record) {
  std::array<std::uint8_t, TextAttributeRecord::kSize> bytes{};
  bytes[12] = record.text_class;
  StoreLe16(bytes.data() + 13, record.line_count);
  StoreLe32(bytes.data() + 15, record.text_size);
  return bytes;
}

TextItemTransfer TextTransferOf(const std::array<std::uint8_t, TextAttributeRecord::kSize>& bytes) {
  TextItemTransfer transfer;
  transfer.attribute_class = bytes[12];
  transfer.body_class = LoadLe16(bytes.data() + 13);
  transfer.body_size = LoadLe32(bytes.data() + 15);
  return transfer;
}

VimStatus WriteItemByType(DraftMessage& draft, const char* type_name, const char* title, const VimBufferDesc& desc) {
  if (draft.message() == nullptr) return Status(status::kOutOfMemory);
  if (EqualIgnoringAsciiCase(type_name, "VIM_TEXT")) return WriteTextItem(draft, title, desc, false);
  if (EqualIgnoringAsciiCase(type_name, "VIM_UNWRAPPED_TEXT")) return WriteTextItem(draft, title, desc, true);
  if (EqualIgnoringAsciiCase(type_name, "VIM_FAX")) return WriteFaxItem(draft, title, desc);
  if (EqualIgnoringAsciiCase(type_name, "VIM_RTF")) return WriteRtfItem(draft, title, desc);
  return Status(status::kUnsupportedType);
}

VimStatus WriteFileItem(DraftMessage& draft, const char* title, const char* path, std::uint32_t form) {
  if (draft.message() == nullptr) return Status(status::kOutOfMemory);
  if (form == kFileForm) return WritePlainFileItem(draft, title, path);
  if (form == kMacintoshForm) return ImportAppleSingleFile(draft.session(), title, path, draft.Items());
  return Status(status::kBadArgument);
}

}  // namespace po::vim
