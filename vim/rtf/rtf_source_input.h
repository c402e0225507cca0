#pragma once
// The rich-text source of the item writers (the application's memory or
// file) as the rich-text reader's input.

#include "vim/rtf/rtf_input.h"
#include "vim/stream_sources.h"

namespace po::vim {

class RtfSourceInput final : public RtfInput {
 public:
  explicit RtfSourceInput(RtfSource& source) : source_(source) {}
  std::uint8_t CharAt(std::uint32_t position) override { return source_.CharAt(position); }

 private:
  RtfSource& source_;
};

}  // namespace po::vim
