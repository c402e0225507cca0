/*
 * Translates an engine result code into a short text through a table indexed by the negated code,
 * and falls back to a text with the number for codes the table does not cover.
 */
#include "engine/base/engine_error_text.h"

#include <array>

namespace po {
namespace {

// Texts by negated code, 0 to 51. Code -38 has no text of its own.
constexpr std::array<const char*, 52> kTexts = {
    "no error",  // 0
    "mail engine failure",  // -1
    "exceeded maximum value",  // -2
    "out of disk space",  // -3
    "invalid file",  // -4
    "out of memory",  // -5
    "incorrect password",  // -6
    "change password",  // -7
    "password expired",  // -8
    "not logged in",  // -9
    "user locked out",  // -10
    "illformed password",  // -11
    "can't read message",  // -12
    "permission denied",  // -13
    "user unknown",  // -14
    "can't open database",  // -15
    "overlay not present",  // -16
    "unknown segtype",  // -17
    "internal error 42",  // -18
    "can't access database",  // -19
    "can't lock database",  // -20
    "can't unlock database",  // -21
    "invalid session",  // -22
    "session mismatch",  // -23
    "out of database disk",  // -24
    "pagetable full",  // -25
    "pagetable corrupted",  // -26
    "DBP out of range",  // -27
    "database already locked",  // -28
    "database already unlocked",  // -29
    "incorrect version",  // -30
    "incorrect database version",  // -31
    "can't find database",  // -32
    "remote access denied",  // -33
    "database too large",  // -34
    "DBI out of range",  // -35
    "DBO out of range",  // -36
    "duplicate name",  // -37
    nullptr,  // -38
    "not initialized",  // -39
    "unknown selector",  // -40
    "name too long",  // -41
    "can't add post office",  // -42
    "too many remote users",  // -43
    "too many post offices",  // -44
    "can't create folder",  // -45
    "bad archived message",  // -46
    "can't extend archive",  // -47
    "network fault",  // -48
    "post office is shutdown",  // -49
    "invalid recipient",  // -50
    "bad version",  // -51
};

}  // namespace

// Takes any code: -6 reads entry 6 and gives "incorrect password", while -38, -52 and 5 give
// "unknown error: " and the signed number.
std::string EngineErrorText(EngineError code) {
  // The order of the tests matters: the sign and size checks keep the index within 0 to 51 before
  // the table is read. The negation is done in int, so even -32768 becomes 32768 without overflow
  // and fails the size check. The null test catches -38, as a std::string must not be built from a
  // null pointer.
  if (code <= 0 && -code < static_cast<int>(kTexts.size()) && kTexts[-code] != nullptr) {
    return kTexts[-code];
  }
  return "unknown error: " + std::to_string(code);
}

}  // namespace po
