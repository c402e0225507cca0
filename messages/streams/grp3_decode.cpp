#include "messages/streams/grp3_decode.h"

#include <cstring>
#include <string_view>

#include "messages/streams/grp3_codes.h"

namespace po {
namespace {

// The start of an EOL or fill sequence, or of an extended make-up code:
// taken as a make-up run that no line can hold.
constexpr std::uint16_t kZeroRunPrefix = 4094;

// A binary code tree: each node has a 0- and a 1-branch, either another
// node (a positive index), a leaf (a run length + 1, negated) or nothing.
class CodeTree {
 public:
  explicit CodeTree(std::span<const RunCode> codes) {
    nodes_.push_back({0, 0});
    for (const RunCode& code : codes) Insert(code.bits, code.run);
    Insert("00000000", kZeroRunPrefix);
    Insert("00000001", kZeroRunPrefix + 1);
  }
  // The branch taken from `node` on `bit`.
  std::int32_t Branch(std::int32_t node, int bit) const { return nodes_[static_cast<std::size_t>(node)][bit]; }

 private:
  void Insert(std::string_view bits, std::uint16_t run) {
    std::int32_t node = 0;
    for (std::size_t i = 0; i + 1 < bits.size(); ++i) {
      const int bit = bits[i] - '0';
      std::int32_t next = nodes_[static_cast<std::size_t>(node)][bit];
      if (next == 0) {
        next = static_cast<std::int32_t>(nodes_.size());
        nodes_[static_cast<std::size_t>(node)][bit] = next;
        nodes_.push_back({0, 0});
      }
      node = next;
    }
    nodes_[static_cast<std::size_t>(node)][bits.back() - '0'] = -(std::int32_t{run} + 1);
  }

  std::vector<std::array<std::int32_t, 2>> nodes_;
};

const CodeTree& WhiteTree() {
  static const CodeTree tree(WhiteRunCodes());
  return tree;
}

const CodeTree& BlackTree() {
  static const CodeTree tree(BlackRunCodes());
  return tree;
}

// Sets pixels [from, from + run) of `line` to white (1) or black (0).
void Paint(std::uint8_t* line, std::uint32_t from, std::uint32_t run, bool black) {
  std::uint32_t at = from;
  const std::uint32_t end = from + run;
  while (at < end && (at & 7) != 0) {
    const auto mask = static_cast<std::uint8_t>(0x80u >> (at & 7));
    line[at >> 3] = black ? static_cast<std::uint8_t>(line[at >> 3] & ~mask) : static_cast<std::uint8_t>(line[at >> 3] | mask);
    ++at;
  }
  if (end - at >= 8) {
    const std::uint32_t whole = (end - at) >> 3;
    std::memset(line + (at >> 3), black ? 0x00 : 0xFF, whole);
    at += whole << 3;
  }
  while (at < end) {
    const auto mask = static_cast<std::uint8_t>(0x80u >> (at & 7));
    line[at >> 3] = black ? static_cast<std::uint8_t>(line[at >> 3] & ~mask) : static_cast<std::uint8_t>(line[at >> 3] | mask);
    ++at;
  }
}

}  // namespace

Grp3Decode::Grp3Decode(Filter* reader, const PcxHeader* header) : Filter(reader), header_(header) {}

bool Grp3Decode::NextBit(int* bit) {
  if (bits_left_ == 0) {
    if (inner() == nullptr || inner()->Read(6, 1, &byte_) != 1) return false;
    bits_left_ = 8;
  }
  --bits_left_;
  *bit = (byte_ >> bits_left_) & 1;
  return true;
}

std::int32_t Grp3Decode::NextRun(bool black) {
  const CodeTree& tree = black ? BlackTree() : WhiteTree();
  std::int32_t node = 0;
  for (;;) {
    int bit = 0;
    if (!NextBit(&bit)) return -1;
    node = tree.Branch(node, bit);
    if (node == 0) return -1;
    if (node < 0) return -node - 1;
  }
}

bool Grp3Decode::DecodeLine(std::uint8_t* line) {
  if (failed_) return false;
  const std::uint32_t bytes = header_->bytes_per_line();
  const std::uint32_t width = bytes * 8;
  if (bytes == 0 || bytes > kMaxGroup3LineBytes) return failed_ = true, false;
  bits_left_ = 0;  // every line starts on a fresh byte
  std::memset(line, 0xFF, bytes);
  std::uint32_t done = 0;
  bool black = false;
  std::uint32_t run = 0;
  while (done < width) {
    const std::int32_t length = NextRun(black);
    if (length < 0) return failed_ = true, false;
    run += static_cast<std::uint32_t>(length);
    if (done + run > width) return failed_ = true, false;
    if (length >= 64) continue;  // a make-up code: the run goes on
    Paint(line, done, run, black);
    done += run;
    run = 0;
    black = !black;
  }
  return true;
}

std::int32_t Grp3Decode::Read(std::int32_t mode, std::uint32_t n, void* buffer) {
  if (buffer == nullptr) return 0;
  const std::uint32_t bytes = header_->bytes_per_line();
  if (mode == 1) {
    if (n < bytes || bytes > kMaxGroup3LineBytes) return 0;
    return DecodeLine(static_cast<std::uint8_t*>(buffer)) ? static_cast<std::int32_t>(bytes) : 0;
  }
  if (mode == 2 && n == 1) {
    if (line_left_ == 0) {
      if (!DecodeLine(line_.data())) return 0;
      line_left_ = bytes;
      line_cursor_ = 0;
    }
    *static_cast<std::uint8_t*>(buffer) = line_[line_cursor_++];
    --line_left_;
    return 1;
  }
  return 0;
}

}  // namespace po
