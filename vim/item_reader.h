#pragma once
// Readers of the content of an item of an opened message: the whole
// content at once into the application's memory, in pieces at chosen
// positions, or appended to a file. A reader is also the object behind an
// item stream handle; a stream that delivers a text item as rich text
// holds the converted item in a temporary item file, which goes with the
// reader.

#include <cstdint>
#include <memory>

#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "vim/item_sink.h"
#include "vim/vim.h"
#include "vim/vim_object.h"
#include "vim/vim_session.h"

namespace po::vim {

class AppleSingleImage;
class OpenedMessage;

class ItemReader : public VimObject {
 public:
  // The item `item_id` of the message; a reader without content when the
  // message's item list cannot be opened, the id is no item, or the item's
  // type has no readable content (text 1, file 3, fax 4 have).
  ItemReader(OpenedMessage& message, std::uint32_t item_id);
  // Closes the content stream and the temporary item file (deleting it).
  ~ItemReader() override;

  VimSession* OwningSession() const override { return session_; }
  int Kind() const override { return handle_kind::kItemReader; }

  std::uint16_t item_type() const { return item_type_; }
  std::uint32_t content_length() const { return content_length_; }
  // 27 when a text item is to be delivered as rich text.
  std::uint32_t output_type() const { return output_type_; }
  void set_output_type(std::uint32_t type) { output_type_ = type; }

  // The reader's own read: into the descriptor, from `stream` (null: the
  // content stream). Continues where the last read ended unless the
  // descriptor's position was moved (1 when the stream does not reach
  // it); the descriptor's size becomes the bytes delivered and its
  // position moves on by them. A reader without content delivers 0 bytes.
  virtual VimStatus Read(VimBufferDesc* desc, ItemStream* stream);
  VimStatus ReadItemContent(VimBufferDesc* desc, ItemStream* stream);
  // Ends a read sequence: the next read starts a new destination (a file
  // named again is opened, not made anew).
  void ReleaseSink() { sink_.reset(); }

  // The temporary item file a rich-text stream reads from: taken open,
  // closed and deleted when the reader goes.
  void TakeTempFile(File* file, std::int32_t number);
  File* temp_file() const { return temp_file_; }

 protected:
  // For readers that open their streams themselves.
  struct Unopened {};
  ItemReader(OpenedMessage& message, std::uint32_t item_id, Unopened);
  // The item list standing on the item, or null.
  EngineObject* items() const { return items_.get(); }
  // Opens a stream of the item: null when it has none of that code.
  ItemStream* OpenContent(std::int32_t code, std::uint32_t* length);
  // A null stream means the content stream; another stream than the last
  // read's starts a new sequence of reads.
  void SelectStream(ItemStream** stream);
  // A sink over the descriptor (the first one makes a file destination
  // anew), or the sink there is pointed at it; `size_to_use` is what a
  // file destination takes when the descriptor gives no size. 0 or the
  // sink's status.
  VimStatus TargetSink(const VimBufferDesc& desc, std::uint32_t size_to_use);
  ItemSink* sink() const { return sink_.get(); }

  ItemStream* content_ = nullptr;
  std::uint32_t content_length_ = 0;

 private:
  VimSession* session_;
  OwnedObject items_;
  ItemStream* current_ = nullptr;
  std::uint32_t delivered_ = 0;
  std::uint32_t last_start_ = 0;
  std::unique_ptr<ItemSink> sink_;
  std::uint16_t item_type_ = 0;
  bool first_read_ = true;
  std::uint32_t output_type_ = 0;
  File* temp_file_ = nullptr;
  std::int32_t temp_number_ = 0;
};

// A reader that delivers a text item as a rich-text document, from its
// text and its attribute runs.
class RtfItemReader final : public ItemReader {
 public:
  RtfItemReader(OpenedMessage& message, std::uint32_t item_id);
  ~RtfItemReader() override;

  int Kind() const override { return handle_kind::kRtfItemReader; }
  bool DerivesFrom(int kind) const override {
    return kind == handle_kind::kItemReader || kind == handle_kind::kObject;
  }
  // The whole item as an RTF document into the descriptor (a file
  // destination takes the whole document whatever its size says); the
  // descriptor's size becomes the bytes delivered. 6 when a buffer is too
  // small for the document (it holds what fitted).
  VimStatus Read(VimBufferDesc* desc, ItemStream* stream) override;

 private:
  ItemStream* attributes_ = nullptr;
  std::uint32_t attributes_length_ = 0;
};

// A reader that delivers a Macintosh file item as an AppleSingle file
// (its forks and its Finder information), at any position.
class AppleSingleReader final : public ItemReader {
 public:
  AppleSingleReader(OpenedMessage& message, std::uint32_t item_id);
  ~AppleSingleReader() override;

  int Kind() const override { return handle_kind::kAppleSingleReader; }
  bool DerivesFrom(int kind) const override {
    return kind == handle_kind::kItemReader || kind == handle_kind::kObject;
  }
  // 8 for an item without Macintosh information.
  VimStatus Read(VimBufferDesc* desc, ItemStream* stream) override;

 private:
  std::unique_ptr<AppleSingleImage> image_;
};

// Opens a reader on the item `reference` names and checks that it can
// deliver `type_name` ("VIM_TEXT", "VIM_FAX", "VIM_RTF", or null: the
// item's own type) in `read_form` (55; 5 a file item as an AppleSingle
// file). 5 for another read form or a reference whose type
// is not the item's, 7 for a type the item cannot be delivered in, 12 for
// an item of a type that cannot be read, 8 without memory. `reader` is set
// only with status 0.
VimStatus OpenItemReader(OpenedMessage& message, const VimRef& reference, const char* type_name,
                         std::uint32_t read_form, std::unique_ptr<ItemReader>* reader);

}  // namespace po::vim
