#pragma once
// The status word every operation of the VIM layer answers with: the low
// 16 bits hold the VIM status code, the high 16 bits the engine error code
// (as a signed 16-bit value) when the status came from an engine result.
// A call succeeded only when all 32 bits are 0, so status 0 with an engine
// code in the high word is a failure too.

#include <cstdint>

#include "engine/base/engine_error.h"

namespace po::vim {

using VimStatus = std::uint32_t;

// VIM status codes (the low word).
namespace status {
inline constexpr std::uint16_t kSuccess = 0;
inline constexpr std::uint16_t kFailure = 1;
inline constexpr std::uint16_t kFatal = 2;
inline constexpr std::uint16_t kArgumentsMissing = 3;
inline constexpr std::uint16_t kBadArgument = 5;
inline constexpr std::uint16_t kBufferTooSmall = 6;
inline constexpr std::uint16_t kConversionNotSupported = 7;
inline constexpr std::uint16_t kOutOfMemory = 8;
inline constexpr std::uint16_t kInvalidConfiguration = 9;
inline constexpr std::uint16_t kInvalidHandle = 10;
inline constexpr std::uint16_t kInvalidPassword = 11;
inline constexpr std::uint16_t kUnknownSelector = 12;
inline constexpr std::uint16_t kNameExists = 14;
inline constexpr std::uint16_t kNameNotFound = 15;
inline constexpr std::uint16_t kNotSupported = 16;
inline constexpr std::uint16_t kNoSession = 18;
inline constexpr std::uint16_t kNoMatch = 19;
inline constexpr std::uint16_t kOpenFailure = 22;
inline constexpr std::uint16_t kPasswordRequired = 23;
inline constexpr std::uint16_t kReadFailure = 24;
inline constexpr std::uint16_t kUnsupportedType = 25;
inline constexpr std::uint16_t kUnsupportedVersion = 26;
inline constexpr std::uint16_t kWriteFailure = 27;
// The highest code that has a text in the message resource file.
inline constexpr std::uint16_t kLastCode = 27;
}  // namespace status

constexpr VimStatus MakeVimStatus(std::uint16_t code, EngineError engine_code = 0) {
  return static_cast<VimStatus>(code) | (static_cast<VimStatus>(static_cast<std::uint16_t>(engine_code)) << 16);
}
constexpr std::uint16_t VimStatusCode(VimStatus s) { return static_cast<std::uint16_t>(s & 0xFFFF); }
constexpr EngineError VimEngineCode(VimStatus s) { return static_cast<EngineError>(static_cast<std::uint16_t>(s >> 16)); }

// An engine result as a VIM status: the code's VIM status in the low word,
// the engine code itself in the high word (0 gives 0).
VimStatus MapEngineStatus(EngineError code);

}  // namespace po::vim
