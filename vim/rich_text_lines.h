#pragma once
// The reader that turns a rich-text document into the lines of a text
// item, as the "VIM_RTF" item writer takes them: each line at most 80
// characters of text ended by CR LF, with its attribute runs (pairs of
// length and attribute byte, ended by a zero byte).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vim/stream_sources.h"

namespace po::vim {

class RichTextLines {
 public:
  virtual ~RichTextLines() = default;
  // Reads the document's header: false when it is no document the reader
  // takes.
  virtual bool ReadHeader() = 0;
  // The next line into `text` (room for `text_size` bytes, CR LF
  // included) and its runs into `runs` (room for `runs_size` bytes, the
  // zero included): false when the source has no more to give.
  virtual bool ReadLine(char* text, std::size_t text_size, std::size_t* text_length, std::uint8_t* runs,
                        std::size_t runs_size, std::size_t* runs_length) = 0;
};

// A reader over `source`.
std::unique_ptr<RichTextLines> OpenRichTextLines(RtfSource& source);

}  // namespace po::vim
