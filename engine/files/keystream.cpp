#include "engine/files/keystream.h"

namespace po {
namespace {

constexpr std::size_t kState = cipher::kKeystreamState;

std::size_t DownOne(std::size_t index, std::size_t length) { return index == 1 ? length : index - 1; }

}  // namespace

void Keystream::Seed(std::uint32_t position, const WorkingKeyArea& key) {
  const auto piece = static_cast<std::uint16_t>(position / cipher::kPieceSize);
  const auto value = static_cast<std::uint16_t>((piece + 1u) * cipher::kKeystreamMultiplier);
  // The 45 key words, each XOR the value, give 90 bytes; the state is the
  // 89 after the first (which lies on the working key's constant zero byte).
  std::array<std::uint8_t, cipher::kWorkingKeySize> words{};
  for (std::size_t w = 0; w < cipher::kWorkingKeySize / 2; ++w) {
    words[2 * w] = static_cast<std::uint8_t>(key[2 * w] ^ (value & 0xFF));
    words[2 * w + 1] = static_cast<std::uint8_t>(key[2 * w + 1] ^ (value >> 8));
  }
  for (std::size_t s = 0; s < kState; ++s) state_[s] = words[s + 1];

  const std::uint32_t place = value ^ (position >> 16);
  first_ = 1 + place % kState;
  second_ = 1 + (first_ - 1 + kState - cipher::kKeystreamLag) % kState;

  for (int step = 0; step < cipher::kKeystreamWarmUpSteps; ++step) Step();
  for (auto& entry : shuffle_) entry = Step();
  last_ = Step();
}

std::uint8_t Keystream::Step() {
  std::uint8_t& target = state_[first_ - 1];
  target = static_cast<std::uint8_t>(target + state_[second_ - 1]);
  const std::uint8_t out = target;
  first_ = DownOne(first_, kState);
  second_ = DownOne(second_, kState);
  return out;
}

// The shuffle: the last output picks the table entry given out, which is
// then replaced by a fresh generator byte.
std::uint8_t Keystream::NextByte() {
  const std::uint8_t out = shuffle_[last_];
  shuffle_[last_] = Step();
  last_ = out;
  return out;
}

void Keystream::Xor(std::uint8_t* buf, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) buf[i] ^= NextByte();
}

void MixKeyBuffer(std::uint8_t* buf, std::size_t length, std::size_t second_index, int steps) {
  if (length == 0 || second_index < 1 || second_index > length) return;
  std::size_t i = length;
  std::size_t j = second_index;
  for (int step = 0; step < steps; ++step) {
    buf[i - 1] = static_cast<std::uint8_t>(buf[i - 1] + buf[j - 1] + 1);
    i = DownOne(i, length);
    j = DownOne(j, length);
  }
}

}  // namespace po
