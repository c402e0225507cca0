/*
 * Writes a text item as RTF in one forward pass over two byte streams, its characters and its
 * attribute runs. Run lengths do not count line ends, so those waiting in the text are copied
 * after each run. Input is read ahead in blocks by ByteCursor, and DocumentOutput fills the sink's
 * own block, whose last part is handed over by the final Flush before the status is judged.
 */
#include "vim/rtf/rtf_writer.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/flat/flat_api.h"
#include "vim/item_sink.h"

namespace po::vim {

const std::string_view kRtfDocumentHeader =
    "{\\rtf1\\ansi \\deff0\\deflang1024{\\fonttbl{\\f0\\froman Tms Rmn;}{\\f1\\froman Symbol;}{\\f2\\fswiss "
    "Helv;}}\r\n"
    "{\\colortbl;\\red0\\green0\\blue127;\\red0\\green127\\blue0;\\red0\\green127\\blue127;\\red127\\green0\\blue0;"
    "\r\n"
    "\\red127\\green0\\blue127;\\red127\\green127\\blue0;\\red127\\green127\\blue127;;\\red0\\green0\\blue255;\r\n"
    "\\red0\\green255\\blue0;\\red0\\green255\\blue255;\\red255\\green0\\blue0;\\red255\\green0\\blue255;\r\n"
    "\\red255\\green255\\blue0;\\red255\\green255\\blue255;}\\paperw12240\\paperh15840\\margl1800\\margr1800"
    "\\margt1440\\margb1440\r\n"
    "\\gutter0 \\defformat\\sectd \\pard\\plain {\\plain \\f0 \\cb7 \\cf0 ";

std::uint32_t ItemStreamRtfInput::Read(std::uint8_t* buffer, std::uint32_t n) {
  return ReadItemStream(stream_, buffer, n);
}

namespace {

constexpr std::uint32_t kReadBlock = 512;

// Bytes of an item stream, read in blocks, at most `length` of them.
class ByteCursor {
 public:
  // A null input gets nothing left to read, so Fill returns before it would use the pointer.
  ByteCursor(RtfItemInput* input, std::uint32_t length) : input_(input), left_(input != nullptr ? length : 0) {}

  bool Peek(std::uint8_t* c) {
    if (at_ == filled_ && !Fill()) return false;
    *c = block_[at_];
    return true;
  }
  bool Next(std::uint8_t* c) {
    if (!Peek(c)) return false;
    ++at_;
    return true;
  }

 private:
  bool Fill() {
    if (left_ == 0) return false;
    const std::uint32_t got = input_->Read(block_.data(), std::min(left_, kReadBlock));
    if (got == 0) {
      left_ = 0;
      return false;
    }
    // Both limits guard against an input that reports more than was asked for: left_ would wrap,
    // and at_ would run past the block.
    left_ -= std::min(got, left_);
    filled_ = std::min(got, kReadBlock);
    at_ = 0;
    return true;
  }

  RtfItemInput* input_;
  std::uint32_t left_;
  std::array<std::uint8_t, kReadBlock> block_{};
  std::uint32_t filled_ = 0;
  std::uint32_t at_ = 0;
};

// Collects the document in the sink's block and hands the block over
// whenever it is full; what no longer fits the destination is dropped
// and remembered.
class DocumentOutput {
 public:
  explicit DocumentOutput(ItemSink& sink) : sink_(sink), room_(sink.Space()) {}

  void Put(std::uint8_t c) {
    // A full block is handed over when the next byte arrives. With no room after that the byte is
    // dropped, and the next one asks the sink again.
    if (filled_ == room_) Flush();
    if (room_ == 0) {
      overflowed_ = true;
      return;
    }
    sink_.data()[filled_++] = c;
  }
  void Put(std::string_view text) {
    for (char c : text) Put(static_cast<std::uint8_t>(c));
  }
  void Flush() {
    if (filled_ > 0) sink_.PutBlock(filled_, false);
    filled_ = 0;
    room_ = sink_.Space();
  }
  bool overflowed() const { return overflowed_; }

 private:
  ItemSink& sink_;
  std::uint32_t room_;
  std::uint32_t filled_ = 0;
  bool overflowed_ = false;
};

// Escapes what RTF would read as markup. A backslash before a line feed is a paragraph end, so CR
// LF gives one paragraph, while a lone CR leaves no trace. Byte 0xE4 becomes \'e4.
void PutCharacter(DocumentOutput& out, std::uint8_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\t': out.Put("\\tab "); return;
    case '\r': return;
    case '\n':
    case '\\':
    case '{':
    case '}':
      out.Put('\\');
      out.Put(c);
      return;
    default: break;
  }
  if (c < 0x20 || c > 0x7F) {
    out.Put("\\'");
    out.Put(static_cast<std::uint8_t>(kHex[c >> 4]));
    out.Put(static_cast<std::uint8_t>(kHex[c & 0x0F]));
    return;
  }
  out.Put(c);
}

void PutLineEnds(DocumentOutput& out, ByteCursor& text) {
  std::uint8_t c = 0;
  while (text.Peek(&c) && (c == '\r' || c == '\n')) {
    text.Next(&c);
    PutCharacter(out, c);
  }
}

void PutRun(DocumentOutput& out, ByteCursor& text, std::uint8_t length, std::uint8_t attribute) {
  out.Put("\\cb");
  // Bit 7 is masked off, so the background is one digit; the foreground can need two. Attribute
  // 0x9E gives \cb1 \cf14, and the space after each number keeps a digit of the text from joining
  // it.
  out.Put(static_cast<std::uint8_t>('0' + ((attribute >> 4) & 7)));
  out.Put(" \\cf");
  out.Put(std::to_string(attribute & 0x0F));
  out.Put(' ');
  std::uint8_t c = 0;
  for (std::uint8_t i = 0; i < length && text.Next(&c); ++i) PutCharacter(out, c);
}

}  // namespace

VimStatus WriteRtfDocument(ItemSink& sink, RtfItemInput* text, std::uint32_t text_length,
                           RtfItemInput* attributes, std::uint32_t attribute_length) {
  DocumentOutput out(sink);
  out.Put(kRtfDocumentHeader);
  if (sink.status() != 0) return sink.status();
  ByteCursor characters(text, text_length);
  ByteCursor runs(attributes, attribute_length);
  std::uint8_t length = 0;
  std::uint8_t attribute = 0;
  while (runs.Next(&length)) {
    // A zero length has no attribute byte after it: 5, 0x1E, 0, 3, 0x07 are two runs with an empty
    // one between.
    if (length != 0) {
      // A length without its attribute ends the runs; the loop further down still writes the
      // remaining text.
      if (!runs.Next(&attribute)) break;
      PutRun(out, characters, length, attribute);
    }
    PutLineEnds(out, characters);
  }
  std::uint8_t c = 0;
  while (characters.Next(&c)) PutCharacter(out, c);
  // Closes the two groups the header leaves open, the document's own and the inner one.
  out.Put("\\par }}");
  out.Flush();
  if (sink.status() != 0) return sink.status();
  return out.overflowed() ? MakeVimStatus(status::kBufferTooSmall) : 0;
}

VimStatus WriteRtfDocument(ItemSink& sink, ItemStream* text, std::uint32_t text_length, ItemStream* attributes,
                           std::uint32_t attribute_length) {
  ItemStreamRtfInput text_input(text);
  ItemStreamRtfInput attribute_input(attributes);
  return WriteRtfDocument(sink, text != nullptr ? &text_input : nullptr, text_length,
                          attributes != nullptr ? &attribute_input : nullptr, attribute_length);
}

}  // namespace po::vim
