#pragma once
// The document the rich-text reader works through: any byte by its
// position, as the rich-text source of the item writers hands it out (a
// file block by block, or the application's memory).

#include <cstdint>
#include <string_view>

namespace po::vim {

class RtfInput {
 public:
  virtual ~RtfInput() = default;
  // The byte at `position`; 0 at or beyond the end (a 0 byte ends the
  // document wherever it stands).
  virtual std::uint8_t CharAt(std::uint32_t position) = 0;
};

// A document held in memory.
class MemoryRtfInput final : public RtfInput {
 public:
  explicit MemoryRtfInput(std::string_view bytes) : bytes_(bytes) {}
  std::uint8_t CharAt(std::uint32_t position) override {
    return position < bytes_.size() ? static_cast<std::uint8_t>(bytes_[position]) : 0;
  }

 private:
  std::string_view bytes_;
};

}  // namespace po::vim
