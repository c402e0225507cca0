#pragma once
// Small helpers the fuzz targets share: a reader that hands out the fuzz
// input piece by piece (zeros once it is used up), and the check that
// aborts the run when a property of a decoder does not hold.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace po::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t left() const { return size_ - at_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  // The next n bytes, zero-padded past the end of the input.
  std::vector<std::uint8_t> Bytes(std::size_t n) {
    std::vector<std::uint8_t> out(n, 0);
    const std::size_t take = std::min(n, left());
    if (take > 0) std::memcpy(out.data(), data_ + at_, take);
    at_ += take;
    return out;
  }
  // A text of up to `limit` bytes, its length taken from the input.
  std::string Text(std::size_t limit) {
    const std::size_t n = std::min<std::size_t>(Byte() % (limit + 1), left());
    std::string out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return out;
  }
  // What is left.
  std::vector<std::uint8_t> Rest() { return Bytes(left()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Aborts with a message when a decoder property fails, so that libFuzzer
// keeps the input as a crash.
inline void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}

}  // namespace po::fuzz
