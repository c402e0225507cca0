/*
 * Runs the rich-text writer and reader on strings held in memory, so that tests can compare whole
 * documents. For writing, a text stream and an optional run stream go through the writer into a
 * fixed buffer, and what the sink has left tells how much was written. For reading, the header is
 * taken first and then one line after another with the same state, each line's form being checked
 * before it is stored. A separate small parser turns a document into plain text without using the
 * reader.
 */
#include "tests/vim/rtf/rtf_documents.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "vim/item_sink.h"
#include "vim/rtf/rtf_reader.h"
#include "vim/rtf/rtf_writer.h"

namespace po::vim::test {


// A request beyond the end is cut to what is left, and then to 0, which tells the end of the
// stream. The position cannot pass the size, so the subtraction does not wrap.
std::uint32_t StringInput::Read(std::uint8_t* buffer, std::uint32_t n) {
  const std::size_t take = std::min<std::size_t>(n, bytes_.size() - at_);
  std::copy_n(bytes_.data() + at_, take, buffer);
  at_ += take;
  return static_cast<std::uint32_t>(take);
}

WrittenDocument WriteDocument(const std::string& text, const std::string& runs, bool with_runs,
                              std::uint32_t capacity) {
  std::string buffer(capacity, '\0');
  VimBufferDesc desc{};
  desc.buffer = buffer.data();
  desc.size = capacity;
  ItemSink sink(nullptr, desc, 0, false);
  StringInput text_input(text);
  StringInput run_input(runs);
  WrittenDocument written;
  written.status = WriteRtfDocument(sink, &text_input, static_cast<std::uint32_t>(text.size()),
                                    with_runs ? &run_input : nullptr, static_cast<std::uint32_t>(runs.size()));
  // The buffer is cut to the bytes used, so zeros left from its first filling do not count as
  // output.
  written.bytes = buffer.substr(0, capacity - sink.remaining());
  return written;
}

void PrintTo(const ReadLine& line, std::ostream* out) {
  *out << '"' << line.text << "\" {";
  for (const auto& [length, attribute] : line.runs) *out << " " << length << ":" << std::hex << attribute << std::dec;
  *out << " }";
}

ReadDocument ReadWholeDocument(const std::string& document) {
  MemoryRtfInput input(document);
  RtfReaderState state;
  ReadDocument read;
  read.accepted = ReadRtfHeader(input, state);
  if (!read.accepted) return read;
  char text[kRtfLineBuffer];
  std::uint8_t runs[RtfRunsBufferSize(kRtfLineBuffer)];
  std::uint16_t runs_length = 0;
  // The bound turns a reader that stops making progress into a failed test instead of an endless
  // one.
  for (int guard = 0; guard < 100000; ++guard) {
    // Both buffers are refilled for each line, so that a zero left by an earlier line cannot pass
    // for the ending of this one.
    std::fill(std::begin(text), std::end(text), '#');
    std::fill(std::begin(runs), std::end(runs), 0xEE);
    if (!ReadRtfLine(input, text, sizeof text, runs, &runs_length, state)) return read;
    EXPECT_LE(state.depth, kRtfStackDepth);
    EXPECT_GE(state.depth, 1);
    ReadLine line;
    const std::string_view all(text, sizeof text);
    const std::size_t end = all.find('\0');
    EXPECT_NE(end, std::string_view::npos) << "the text ends with a zero";
    // Without this return the subtraction of 2 below would wrap for a text shorter than its line
    // end.
    if (end == std::string_view::npos || end < 2) return read;
    EXPECT_EQ(all.substr(end - 2, 2), "\r\n");
    line.text = std::string(all.substr(0, end - 2));
    EXPECT_LE(line.text.size(), kRtfLineBuffer - 3);
    std::size_t covered = 0;
    std::size_t at = 0;
    // Runs are pairs of length and attribute, closed by a single zero. Two runs leave the index at
    // 4 with a length of 5, and an empty line gives 0 and 1.
    for (; at + 1 < runs_length && runs[at] != 0; at += 2) {
      line.runs.emplace_back(runs[at], runs[at + 1]);
      covered += runs[at];
    }
    EXPECT_EQ(at + 1, runs_length) << "the runs length counts the ending zero";
    EXPECT_EQ(runs[at], 0);
    EXPECT_EQ(covered, line.text.size()) << "the runs add up to the text: " << line.text;
    read.lines.push_back(line);
  }
  ADD_FAILURE() << "the reader does not come to an end";
  return read;
}

std::string PlainRtfText(const std::string& document) {
  static const std::set<std::string> kDestinations = {"fonttbl", "colortbl", "stylesheet", "info", "pict",
                                                      "header",  "footer",   "field",      "object"};
  std::string out;
  std::size_t i = 0;
  int depth = 0;
  int skip_below = -1;  // skipping while the depth is at least this
  bool group_start = false;
  auto skipping = [&] { return skip_below >= 0 && depth >= skip_below; };
  while (i < document.size()) {
    const char c = document[i++];
    if (c == '{') {
      ++depth;
      group_start = true;
      continue;
    }
    if (c == '}') {
      // The comparison must precede the decrement, as the skipped group was noted with the depth
      // it has inside its braces.
      if (skip_below >= 0 && depth == skip_below) skip_below = -1;
      --depth;
      group_start = false;
      continue;
    }
    // The flag holds for just the next character after a brace, so a destination word counts only
    // directly behind it.
    const bool at_group_start = group_start;
    group_start = false;
    if (c == '\r' || c == '\n') continue;
    if (c != '\\') {
      if (!skipping()) out += c;
      continue;
    }
    if (i >= document.size()) break;
    const char s = document[i];
    if (std::isalpha(static_cast<unsigned char>(s))) {
      std::string word;
      while (i < document.size() && std::isalpha(static_cast<unsigned char>(document[i]))) word += document[i++];
      // This takes the sign or the first digit, and the loop after it the other digits. One blank
      // then belongs to the word and further blanks are text: "\b0  text" leaves " text".
      if (i < document.size() && (document[i] == '-' || std::isdigit(static_cast<unsigned char>(document[i])))) ++i;
      while (i < document.size() && std::isdigit(static_cast<unsigned char>(document[i]))) ++i;
      if (i < document.size() && document[i] == ' ') ++i;
      // A destination inside a skipped group must not replace the outer depth, or text would be
      // let through when the inner group closes.
      if (at_group_start && kDestinations.count(word) != 0 && !skipping()) skip_below = depth;
      if (skipping()) continue;
      if (word == "par" || word == "line") out += '\n';
      if (word == "tab") out += '\t';
      continue;
    }
    ++i;
    if (s == '*' && at_group_start) {
      if (!skipping()) skip_below = depth;
      continue;
    }
    if (skipping()) continue;
    if (s == '\n' || s == '\r') {
      out += '\n';
    } else if (s == '\'' && i + 1 < document.size()) {
      out += static_cast<char>(std::stoi(document.substr(i, 2), nullptr, 16));
      i += 2;
    } else if (s == '\\' || s == '{' || s == '}') {
      out += s;
    }
  }
  return out;
}

}  // namespace po::vim::test
