#pragma once
// The rich-text writer: turns a stored text item (its text and its
// attribute runs) into an RTF document for the application. Characters
// are written as the item holds them: bytes below 0x20 or above 0x7F go
// as hexadecimal characters of the DOS code page, though the header
// names ANSI.

#include <cstdint>
#include <string_view>

#include "vim/vim_status.h"

namespace po {
class ItemStream;
}

namespace po::vim {

class ItemSink;

// The document's first 560 bytes.
extern const std::string_view kRtfDocumentHeader;

// Where the writer takes the item's bytes from.
class RtfItemInput {
 public:
  virtual ~RtfItemInput() = default;
  // Up to `n` bytes into `buffer`; how many there were (0 at the end).
  virtual std::uint32_t Read(std::uint8_t* buffer, std::uint32_t n) = 0;
};

// An engine item stream opened for reading.
class ItemStreamRtfInput final : public RtfItemInput {
 public:
  explicit ItemStreamRtfInput(ItemStream* stream) : stream_(stream) {}
  std::uint32_t Read(std::uint8_t* buffer, std::uint32_t n) override;

 private:
  ItemStream* stream_;
};

// Writes the document into the sink: at most `text_length` bytes of the
// text and `attribute_length` of the runs are read; without runs (null)
// all text is written plainly. Text the runs do not cover (damaged runs)
// is written after them as it stands. The sink's status once everything
// was handed over; 6 when the destination was too small for the whole
// document (it then holds what fitted).
VimStatus WriteRtfDocument(ItemSink& sink, RtfItemInput* text, std::uint32_t text_length,
                           RtfItemInput* attributes, std::uint32_t attribute_length);
VimStatus WriteRtfDocument(ItemSink& sink, ItemStream* text, std::uint32_t text_length, ItemStream* attributes,
                           std::uint32_t attribute_length);

}  // namespace po::vim
