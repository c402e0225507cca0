#include "vim/rich_text_lines.h"

#include <cstring>

#include "vim/rtf/rtf_reader.h"

namespace po::vim {
namespace {

// The rich-text reader, one document from its header on.
class RtfDocumentLines final : public RichTextLines {
 public:
  explicit RtfDocumentLines(RtfSource& source) : source_(source) {}

  bool ReadHeader() override { return ReadRtfHeader(source_, state_); }

  bool ReadLine(char* text, std::size_t text_size, std::size_t* text_length, std::uint8_t* runs,
                std::size_t runs_size, std::size_t* runs_length) override {
    // The reader fills up to twice the text's room with runs.
    if (text_size == 0 || runs_size < RtfRunsBufferSize(text_size)) return false;
    std::uint16_t runs_read = 0;
    if (!ReadRtfLine(source_, text, text_size, runs, &runs_read, state_)) return false;
    *text_length = strnlen(text, text_size);
    *runs_length = runs_read;
    return true;
  }

 private:
  RtfSource& source_;
  RtfReaderState state_;
};

}  // namespace

std::unique_ptr<RichTextLines> OpenRichTextLines(RtfSource& source) {
  return std::make_unique<RtfDocumentLines>(source);
}

}  // namespace po::vim
