/*
 * Holds the machine's and the current call's character sets in two process-wide variables and
 * translates text between them. The two directions share one copying routine and differ only in
 * the table they hand it; no table means a plain copy. The settings are read at each translation,
 * so they must be in place before text is passed.
 */
#include "vim/charset.h"

#include <array>
#include <cstring>

#include "platform/env.h"
#include "vim/code_page_tables.h"

namespace po::vim {
namespace {

std::int32_t machine_charset = 0;
std::int32_t current_charset = kCharset437;

using Table = std::array<std::uint8_t, 256>;

void Translate(void* destination, const void* source, std::size_t count, const Table* table) {
  auto* out = static_cast<std::uint8_t*>(destination);
  const auto* in = static_cast<const std::uint8_t*>(source);
  // A count of 0 asks for measuring, so a caller with no bytes to copy must not call at all: the
  // source would be read up to its first zero.
  if (count == 0) count = std::strlen(static_cast<const char*>(source)) + 1;
  if (table == nullptr) {
    if (out != in) std::memmove(out, in, count);
    return;
  }
  // Each byte is read before its own slot is written, so a buffer can be translated onto itself; a
  // destination starting further inside the source would make later steps read translated bytes.
  for (std::size_t i = 0; i < count; ++i) out[i] = (*table)[in[i]];
}

bool SameCharsets() { return machine_charset == current_charset; }

}  // namespace

std::int32_t GetMachineCharset() {
  switch (CurrentEnv()->CodePage()) {
    case 850: return kCharset850;
    case 437: return kCharset437;
    default: return 0;
  }
}

std::int32_t MachineCharset() { return machine_charset; }
void SetMachineCharset(std::int32_t charset) { machine_charset = charset; }
std::int32_t CurrentCharset() { return current_charset; }
void SetCurrentCharset(std::int32_t charset) { current_charset = charset; }

// A machine on code page 437 takes the application's 850 bytes through the
// 850-to-437 table; any other machine (850, or one of neither page) takes
// the application's bytes as 437 ones.
void ToEngineCharset(void* destination, const void* source, std::size_t count) {
  const Table* table = nullptr;
  if (!SameCharsets()) table = machine_charset == kCharset437 ? &Table850To437() : &Table437To850();
  Translate(destination, source, count, table);
}

void FromEngineCharset(void* destination, const void* source, std::size_t count) {
  const Table* table = nullptr;
  // The tables are swapped against ToEngineCharset: with machine 17 and application 18, engine
  // text goes through the 437-to-850 table.
  if (!SameCharsets()) table = machine_charset == kCharset437 ? &Table437To850() : &Table850To437();
  Translate(destination, source, count, table);
}

}  // namespace po::vim
