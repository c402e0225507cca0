#pragma once
// Helpers of the rich-text tests: the writer run on a text item held in
// memory, the reader run over a whole document, and a plain-text reading
// of RTF written apart from the reader under test.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "vim/rtf/rtf_writer.h"
#include "vim/vim_status.h"

namespace po::vim::test {

// An item stream held in memory.
class StringInput final : public RtfItemInput {
 public:
  explicit StringInput(const std::string& bytes) : bytes_(bytes) {}
  std::uint32_t Read(std::uint8_t* buffer, std::uint32_t n) override;

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

struct WrittenDocument {
  VimStatus status = 0;
  std::string bytes;
};

// The writer over `text` and (unless `with_runs` is false) `runs`, into a
// memory destination of `capacity` bytes.
WrittenDocument WriteDocument(const std::string& text, const std::string& runs, bool with_runs = true,
                              std::uint32_t capacity = 65535);

struct ReadLine {
  std::string text;  // without its CR LF
  std::vector<std::pair<int, int>> runs;  // length, attribute byte
  bool operator==(const ReadLine&) const = default;
};
void PrintTo(const ReadLine& line, std::ostream* out);

struct ReadDocument {
  bool accepted = false;
  std::vector<ReadLine> lines;
};

// Reads `document` to its end; every line's form is checked on the way
// (CR LF and zero after the text, a zero ending the runs, runs adding up
// to the text, no run of length 0).
ReadDocument ReadWholeDocument(const std::string& document);

// The text of an RTF document as a plain reader of the published format
// sees it: destinations skipped, \par, \line and a backslash before a line
// end as LF, \tab as a tab, escaped and hexadecimal characters as
// themselves, line ends of the document itself dropped.
std::string PlainRtfText(const std::string& document);

}  // namespace po::vim::test
