#pragma once
// The character sets of the VIM layer: the machine's, from the active DOS
// code page, and the application's, declared when it opens a session (17
// code page 437, 18 code page 850). When they differ, every text that
// passes between the application and the engine is translated.

#include <cstddef>
#include <cstdint>

namespace po::vim {

inline constexpr std::int32_t kCharset437 = 17;
inline constexpr std::int32_t kCharset850 = 18;

// 18 when the active DOS code page is 850, 17 when it is 437, else 0.
std::int32_t GetMachineCharset();

// The layer's two settings: the machine's character set (0 until the
// layer's initialisation sets it) and that of the call in progress (17
// until a session's call sets it).
std::int32_t MachineCharset();
void SetMachineCharset(std::int32_t charset);
std::int32_t CurrentCharset();
void SetCurrentCharset(std::int32_t charset);

// Copies `count` bytes from `source` to `destination` translated from the
// application's character set into the machine's (ToEngineCharset) or
// back (FromEngineCharset). A count of 0 means a zero-terminated text,
// whose zero is copied too. Destination and source may be the same
// buffer; when the two character sets are equal the bytes are copied
// unchanged.
void ToEngineCharset(void* destination, const void* source, std::size_t count);
void FromEngineCharset(void* destination, const void* source, std::size_t count);

}  // namespace po::vim
