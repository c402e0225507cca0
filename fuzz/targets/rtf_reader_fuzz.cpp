// The rich-text reader on any document: the first input byte picks the
// size of the line buffer, the rest is the document. Every line must end
// with CR LF and a zero inside the buffer, hold at most the buffer's size
// less 3 characters, and have runs (none of length 0) that add up to its
// text; the group stack stays within its 10 entries; the document comes
// to an end.

#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "vim/rtf/rtf_reader.h"

using namespace po;
using namespace po::vim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t text_size = 4 + data[0] % (kRtfLineBuffer - 3);
  const std::string_view document(reinterpret_cast<const char*>(data + 1), size - 1);
  MemoryRtfInput input(document);
  RtfReaderState state;
  if (!ReadRtfHeader(input, state)) return 0;
  // Guard bytes after each buffer catch a write past its end.
  std::vector<char> text(text_size + 8, '#');
  std::vector<std::uint8_t> runs(RtfRunsBufferSize(text_size) + 8, 0xEE);
  // A line uses up at least one byte of the document or one of at most
  // 137 empty lines a spacing word can ask for.
  const std::size_t most_lines = (document.size() + 1) * 140;
  std::size_t lines = 0;
  std::uint16_t runs_length = 0;
  while (ReadRtfLine(input, text.data(), text_size, runs.data(), &runs_length, state)) {
    fuzz::Require(++lines <= most_lines, "the document comes to an end");
    fuzz::Require(state.depth >= 1 && state.depth <= kRtfStackDepth, "the stack stays within its entries");
    std::size_t length = 0;
    while (length < text_size && text[length] != '\0') ++length;
    fuzz::Require(length >= 2 && length < text_size, "the text ends with a zero inside the buffer");
    fuzz::Require(text[length - 2] == '\r' && text[length - 1] == '\n', "the text ends with CR LF");
    fuzz::Require(length - 2 <= text_size - 3, "a line fits its buffer");
    fuzz::Require(runs_length >= 1 && runs_length <= RtfRunsBufferSize(text_size), "the runs fit their buffer");
    std::size_t covered = 0;
    std::size_t at = 0;
    for (; at + 1 < runs_length; at += 2) {
      fuzz::Require(runs[at] != 0, "no run of length 0 before the end");
      covered += runs[at];
    }
    fuzz::Require(at + 1 == runs_length && runs[at] == 0, "the runs end with one zero byte");
    fuzz::Require(covered == length - 2, "the runs add up to the text");
    fuzz::Require(text[text_size + 7] == '#' && runs[runs.size() - 1] == 0xEE, "nothing is written past a buffer");
  }
  return 0;
}
