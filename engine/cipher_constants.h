#pragma once
// The fixed constants of the post office cipher.
//
// EVERY PROGRAM OF THE SUITE MUST USE EXACTLY THESE VALUES, the archiver
// included: they decide how every database file is enciphered and
// transposed, so a program built with any other value reads every post
// office as garbage and damages what it writes. Never change one of them
// for an existing post office. The root key record is not among them: it is
// a setting of the whole system (see engine/files/root_key.h), never compiled in.

#include <array>
#include <cstddef>
#include <cstdint>

namespace po::cipher {

// ColumnScramble: the order in which the 17 residue columns of a piece are
// read out (the first column read holds the bytes at 5, 22, 39, ...).
inline constexpr std::size_t kColumns = 17;
inline constexpr std::array<std::uint8_t, kColumns> kColumnOrder = {
    5, 11, 0, 14, 8, 2, 16, 9, 3, 12, 6, 15, 1, 10, 4, 13, 7};

// Sizes of the stored forms.
inline constexpr std::size_t kPieceSize = 512;       // unit of cipher and scramble
inline constexpr std::size_t kKeyLength = 64;        // key bytes of a key record
inline constexpr std::size_t kWorkingKeySize = 90;   // a zero byte and 89 derived bytes
inline constexpr std::size_t kSubkeyBytes = 32;      // sixteen 16-bit block cipher subkeys
inline constexpr std::size_t kKeystreamState = 89;   // lagged-Fibonacci state bytes

// DeriveWorkingKey. The generator is seeded with the product of two bytes
// of the key record (offsets into the 66-byte record, both key bytes).
inline constexpr std::size_t kSeedRecordByteA = 9;
inline constexpr std::size_t kSeedRecordByteB = 47;
// Linear congruential generator filling the 89 derived bytes; each byte is
// bits 16-23 of the new state.
inline constexpr std::uint32_t kDeriveMultiplier = 1103515245u;
inline constexpr std::uint32_t kDeriveIncrement = 12345u;
// The two overlapping places of the working key area (0-based offsets)
// over which the 64 key bytes are XORed.
inline constexpr std::size_t kKeyXorPlaceA = 3;
inline constexpr std::size_t kKeyXorPlaceB = 21;
// MixKeyBuffer over the 89 derived bytes: the starting second index
// (1-based) and the number of steps.
inline constexpr std::size_t kMixSecondIndex = 37;
inline constexpr int kMixSteps = 445;

// SeedKeystream: multiplier of the piece number, and the fixed distance
// between the generator's two indices (89 and 38 are the lags of a
// primitive trinomial, which gives the additive generator its full period).
inline constexpr std::uint16_t kKeystreamMultiplier = 0x9E37;
inline constexpr std::size_t kKeystreamLag = 38;
// Generator steps discarded after seeding, before the 256-byte shuffle
// table is filled: the state starts as the key words XOR one 16-bit value,
// and the steps spread each key byte over the whole state first.
inline constexpr int kKeystreamWarmUpSteps = 8 * 89;

// WriteNewKeyHeader: the two bytes of the key record (offsets into the
// 66-byte record) that take a fresh random 16-bit value, low byte first.
// They are the generator's seed bytes, so the new key differs everywhere.
inline constexpr std::size_t kFreshKeyByteLow = kSeedRecordByteA;
inline constexpr std::size_t kFreshKeyByteHigh = kSeedRecordByteB;

// Compile-time checks of the choices above.
static_assert(kSeedRecordByteA >= 2 && kSeedRecordByteA < 2 + kKeyLength);
static_assert(kSeedRecordByteB >= 2 && kSeedRecordByteB < 2 + kKeyLength);
static_assert(kKeyXorPlaceA >= 1 && kKeyXorPlaceA + kKeyLength <= kWorkingKeySize);
static_assert(kKeyXorPlaceB >= 1 && kKeyXorPlaceB + kKeyLength <= kWorkingKeySize);
static_assert(kKeyXorPlaceB - kKeyXorPlaceA < kKeyLength, "the two places overlap");
static_assert(kMixSecondIndex >= 1 && kMixSecondIndex <= kKeystreamState);
static_assert(kKeystreamLag >= 1 && kKeystreamLag < kKeystreamState);
static_assert(kKeystreamMultiplier % 2 == 1);
static_assert(kKeystreamWarmUpSteps >= 0);

}  // namespace po::cipher
