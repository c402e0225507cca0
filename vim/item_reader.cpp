/*
 * Opens a reader on one item of an opened message and carries the item's content into the caller's
 * buffer or file through an ItemSink. OpenItemReader builds one of three readers and rejects it
 * when the item cannot be delivered as asked. A Read points the sink with TargetSink, then copies
 * plain content, writes rich text or writes an AppleSingle image. The sink is kept between reads
 * until ReleaseSink, and plain reads remember where they ended.
 */
#include "vim/item_reader.h"

#include <algorithm>
#include <new>
#include <string>

#include "vim/applesingle/apple_single_image.h"
#include "vim/message_reference.h"
#include "vim/name_at_post_office.h"
#include "vim/opened_message.h"
#include "vim/rtf/rtf_writer.h"
#include "vim/stored_message_codes.h"
#include "vim/temp_item_file.h"

namespace po::vim {
namespace {

VimStatus Status(std::uint16_t code) { return MakeVimStatus(code); }

constexpr std::uint32_t kPlainForm = 55;
constexpr std::uint32_t kMacintoshForm = 5;
constexpr std::uint32_t kRichText = 27;
constexpr std::uint32_t kWholeDocument = 0xFFFFFFFFu;

// The engine item type a type name asks for: 1 "VIM_TEXT", 4 "VIM_FAX",
// 27 "VIM_RTF"; 0 for another name.
std::uint32_t WantedType(const char* type_name) {
  if (EqualIgnoringAsciiCase(type_name, "VIM_TEXT")) return stored::kTextItem;
  if (EqualIgnoringAsciiCase(type_name, "VIM_FAX")) return stored::kFaxItem;
  if (EqualIgnoringAsciiCase(type_name, "VIM_RTF")) return kRichText;
  return 0;
}

std::int32_t ContentCodeOf(std::uint16_t type) {
  switch (type) {
    case stored::kTextItem: return stored::kTextBody;
    case stored::kFaxItem: return stored::kFaxContent;
    case stored::kFileItem: return stored::kFileContent;
    default: return 0;
  }
}

}  // namespace

// When the item is not found, items_ is null and item_type_ stays 0, so no stream opens and
// OpenItemReader refuses the reader. Derived readers start from this constructor to open a
// different set of streams.
ItemReader::ItemReader(OpenedMessage& message, std::uint32_t item_id, Unopened) : session_(message.session()) {
  EngineObject* base = message.HeaderObject();
  if (base == nullptr) return;
  items_.reset(OpenObject(message.engine_session(), base, object_type::kItems));
  if (items_ == nullptr) return;
  if (PositionOnId(items_.get(), item_id) == 0) {
    items_.reset();
    return;
  }
  GetAttribute(items_.get(), stored::kItemType, &item_type_, sizeof item_type_);
}

ItemReader::ItemReader(OpenedMessage& message, std::uint32_t item_id) : ItemReader(message, item_id, Unopened{}) {
  const std::int32_t code = ContentCodeOf(item_type_);
  if (code != 0) content_ = OpenContent(code, &content_length_);
}

// The content stream was opened from items_, so it is closed in the body, before the members go.
// The temporary file is closed before it is deleted by its number.
ItemReader::~ItemReader() {
  sink_.reset();
  CloseItemStream(content_);
  if (temp_file_ != nullptr) {
    ClosePlainFile(temp_file_);
    DeleteTempItemFile(temp_number_);
  }
}

ItemStream* ItemReader::OpenContent(std::int32_t code, std::uint32_t* length) {
  *length = 0;
  if (items_ == nullptr) return nullptr;
  ItemStream* stream = OpenItemStream(items_.get(), code, stored::kStreamRead);
  if (stream != nullptr) GetItemStreamAttribute(stream, stored::kStreamSize, length, sizeof *length);
  return stream;
}

void ItemReader::TakeTempFile(File* file, std::int32_t number) {
  temp_file_ = file;
  temp_number_ = number;
}

// For a new stream the expected position returns to 0, so a first read from 0 makes no seek. The
// same stream again keeps its place. The result stays null when the reader has no content.
void ItemReader::SelectStream(ItemStream** stream) {
  if (*stream == nullptr) *stream = content_;
  if (*stream != nullptr && *stream != current_) {
    delivered_ = 0;
    last_start_ = 0;
    current_ = *stream;
  }
}

VimStatus ItemReader::TargetSink(const VimBufferDesc& desc, std::uint32_t size_to_use) {
  if (sink_ == nullptr) {
    sink_.reset(new (std::nothrow) ItemSink(session_, desc, size_to_use, first_read_));
    if (sink_ == nullptr) return Status(status::kOutOfMemory);
  } else {
    sink_->RetargetSink(desc);
  }
  if (sink_->status() != 0) return sink_->status();
  // Cleared once a sink has taken its target, and left so by ReleaseSink: a later sink is given
  // false and does not make the file anew.
  first_read_ = false;
  return Status(status::kSuccess);
}

VimStatus ItemReader::Read(VimBufferDesc* desc, ItemStream* stream) { return ReadItemContent(desc, stream); }

VimStatus ItemReader::ReadItemContent(VimBufferDesc* desc, ItemStream* stream) {
  SelectStream(&stream);
  if (stream == nullptr) {
    // Nothing to read: the descriptor says so.
    desc->size = 0;
    return Status(status::kSuccess);
  }
  // The sum is where the last read ended: after 50 bytes from position 100, position 150 reads
  // straight on, while 120 seeks first. A position equal to the content length is accepted, one
  // beyond it fails.
  if (desc->position != last_start_ + delivered_) {
    if (desc->position > content_length_ || SeekItemStream(stream, desc->position, 0) != desc->position) {
      return Status(status::kFailure);
    }
  }
  const VimStatus targeted = TargetSink(*desc, content_length_);
  if (targeted != 0) return targeted;

  // The kind is compared exactly, so a derived reader that calls this gets its bytes untranslated.
  const bool translate = Kind() == handle_kind::kItemReader && item_type_ == stored::kTextItem;
  std::uint32_t passed = 0;
  while (sink_->Space() > 0) {
    // With 100 bytes of space left and a larger block size, 100 bytes are read, so the stream does
    // not run ahead of the destination.
    const std::uint32_t room = std::min(sink_->Space(), sink_->block_size());
    const std::uint32_t got = ReadItemStream(stream, sink_->data(), room);
    if (got == 0) break;
    const std::uint32_t put = sink_->PutBlock(got, translate);
    passed += put;
    if (put < got) return Status(status::kWriteFailure);
    if (sink_->status() != 0) return sink_->status();
  }
  // Taken before the descriptor moves on, so that last_start_ plus delivered_ equals the new
  // position.
  last_start_ = desc->position;
  delivered_ = passed;
  desc->size = passed;
  desc->position += passed;
  return Status(status::kSuccess);
}

RtfItemReader::RtfItemReader(OpenedMessage& message, std::uint32_t item_id)
    : ItemReader(message, item_id, Unopened{}) {
  if (item_type() != stored::kTextItem) return;
  content_ = OpenContent(stored::kTextBody, &content_length_);
  attributes_ = OpenContent(stored::kTextAttributeRuns, &attributes_length_);
}

RtfItemReader::~RtfItemReader() { CloseItemStream(attributes_); }

VimStatus RtfItemReader::Read(VimBufferDesc* desc, ItemStream* stream) {
  SelectStream(&stream);
  if (stream == nullptr) {
    desc->size = 0;
    return Status(status::kSuccess);
  }
  // The document is longer than the text it holds: a file takes all of it.
  const VimStatus targeted = TargetSink(*desc, kWholeDocument);
  if (targeted != 0) return targeted;
  const std::uint32_t room = sink()->remaining();
  const VimStatus written = WriteRtfDocument(*sink(), stream, content_length_, attributes_, attributes_length_);
  // Counted also when the writer failed: with 1000 bytes remaining before and 400 after, the size
  // is 600.
  desc->size = room - sink()->remaining();
  return written;
}

AppleSingleReader::AppleSingleReader(OpenedMessage& message, std::uint32_t item_id)
    : ItemReader(message, item_id, Unopened{}) {
  if (items() != nullptr && item_type() == stored::kFileItem) {
    image_.reset(new (std::nothrow) AppleSingleImage(items()));
  }
}

// Defined here, where AppleSingleImage is a complete type, as the unique_ptr needs to delete it.
AppleSingleReader::~AppleSingleReader() = default;

VimStatus AppleSingleReader::Read(VimBufferDesc* desc, ItemStream*) {
  if (image_ == nullptr || !image_->has_header()) return Status(status::kOutOfMemory);
  const VimStatus targeted = TargetSink(*desc, image_->Size());
  if (targeted != 0) return targeted;
  return ReadAppleSingle(*desc, *sink(), *image_);
}

VimStatus OpenItemReader(OpenedMessage& message, const VimRef& reference, const char* type_name,
                         std::uint32_t read_form, std::unique_ptr<ItemReader>* reader) {
  // The form counts for file items alone: 99 with a text reference is taken as 55, with a file
  // reference it gives kBadArgument.
  if (reference.context != stored::kFileItem) read_form = kPlainForm;
  if (read_form != kPlainForm && read_form != kMacintoshForm) return Status(status::kBadArgument);
  const bool rich = type_name != nullptr && EqualIgnoringAsciiCase(type_name, "VIM_RTF");
  std::unique_ptr<ItemReader> opened;
  if (read_form == kMacintoshForm) {
    opened.reset(new (std::nothrow) AppleSingleReader(message, reference.id));
  } else if (rich) {
    opened.reset(new (std::nothrow) RtfItemReader(message, reference.id));
  } else {
    opened.reset(new (std::nothrow) ItemReader(message, reference.id));
  }
  if (opened == nullptr) return Status(status::kOutOfMemory);
  const std::uint16_t type = opened->item_type();
  // The stored type is known only after opening, so a reference that names the wrong type is
  // caught here and the new reader is destroyed on return.
  if (type != reference.context) return Status(status::kBadArgument);
  if (type == stored::kTextItem || type == stored::kFaxItem) {
    // Without a name the item's own type is wanted. For a text item "VIM_FAX" gives 4 against 1
    // and an unknown name gives 0, so both are refused; "VIM_RTF" passes for text but not for fax.
    const std::uint32_t wanted = type_name != nullptr ? WantedType(type_name) : type;
    if (type == stored::kTextItem && wanted == kRichText) {
      opened->set_output_type(kRichText);
    } else if (wanted != type) {
      return Status(status::kConversionNotSupported);
    }
  } else if (type != stored::kFileItem) {
    return Status(status::kUnknownSelector);
  } else if (type_name != nullptr) {
    // A file item accepts no type name, in the AppleSingle form either.
    return Status(status::kConversionNotSupported);
  }
  *reader = std::move(opened);
  return Status(status::kSuccess);
}

}  // namespace po::vim
