// Writes vimmsg.ri from its text list (vim/vimmsg_texts.txt) and the
// engine's own error texts: make_vimmsg LIST OUTPUT.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/base/engine_error_text.h"
#include "vim/message_resources.h"
#include "vim/resource_writer.h"
#include "vim/vim_status.h"

namespace {

using po::vim::ResourceFileWriter;

// Takes one line of the list; false for a line that reads as neither form.
bool TakeLine(const std::string& line, ResourceFileWriter* writer) {
  if (line.empty() || line[0] == '#') return true;
  // The first " = " splits the line, so the text itself may hold another: "status 5 = a = b" gives
  // the text "a = b".
  std::size_t equals = line.find(" = ");
  if (equals == std::string::npos) return false;
  std::istringstream key(line.substr(0, equals));
  std::string form;
  std::string number;
  key >> form >> number;
  std::string text = line.substr(equals + 3);
  std::size_t end = 0;
  unsigned long value = 0;
  try {
    // Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so 010 is 8. A missing number
    // throws, and the line is refused.
    value = std::stoul(number, &end, 0);
  } catch (const std::exception&) {
    return false;
  }
  if (end != number.size()) return false;
  if (form == "status" && value <= po::vim::status::kLastCode) {
    writer->Set(static_cast<std::uint32_t>(value), text);
    return true;
  }
  if (form == "id" && value >= po::vim::kFirstTextId && value <= 0xFFFF) {
    // Ids are stored relative to the first one: kFirstTextId + 2 goes to index kFirstIdTextIndex +
    // 2.
    writer->Set(po::vim::kFirstIdTextIndex + static_cast<std::uint32_t>(value - po::vim::kFirstTextId), text);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_vimmsg LIST OUTPUT\n";
    return 1;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::cerr << "make_vimmsg: cannot read " << argv[1] << "\n";
    return 1;
  }
  ResourceFileWriter writer;
  std::string line;
  for (int number = 1; std::getline(list, line); ++number) {
    // In a list with CR LF line ends, the CR would otherwise become part of the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!TakeLine(line, &writer)) {
      std::cerr << argv[1] << ":" << number << ": not a text line\n";
      return 1;
    }
  }
  // Engine codes run down from 0, so subtracting one moves up: code -3 goes to
  // kFirstEngineTextIndex + 3.
  for (int code = 0; code >= -51; --code) {
    writer.Set(po::vim::kFirstEngineTextIndex - code, po::EngineErrorText(static_cast<po::EngineError>(code)));
  }
  auto bytes = writer.Bytes();
  if (!bytes) {
    std::cerr << "make_vimmsg: the texts do not fit a resource file\n";
    return 1;
  }
  // Opened after the bytes are built, so a bad list leaves an existing output as it was.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  // Closing flushes what is still buffered, so the test below also sees a write that fails this
  // late.
  out.close();
  if (!out) {
    std::cerr << "make_vimmsg: cannot write " << argv[2] << "\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
