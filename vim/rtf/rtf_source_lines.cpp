// The rich-text reader over the item writers' rich-text source.

#include "vim/rtf/rtf_reader.h"
#include "vim/rtf/rtf_source_input.h"

namespace po::vim {

bool ReadRtfHeader(RtfSource& source, RtfReaderState& state) {
  RtfSourceInput input(source);
  return ReadRtfHeader(input, state);
}

bool ReadRtfLine(RtfSource& source, char* text, std::size_t text_size, std::uint8_t* runs,
                 std::uint16_t* runs_length, RtfReaderState& state) {
  RtfSourceInput input(source);
  return ReadRtfLine(input, text, text_size, runs, runs_length, state);
}

}  // namespace po::vim
