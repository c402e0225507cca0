/*
 * Checks the printed and the returned text of engine error codes against each other and against a
 * fixed table. Printed captures what PrintEngineError sends to std::cout; the tests compare that
 * with the table, with a few codes far outside it, and with EngineErrorText. A code without a text
 * of its own gives "unknown error: " and its number.
 */
#include "tools/common/engine_error_text.h"

#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace po {
namespace {

// What PrintEngineError writes on standard output for `code`.
std::string Printed(EngineError code) {
  std::ostringstream captured;
  // Keeps the old buffer, since std::cout writes into the string stream from here on.
  std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
  PrintEngineError(code);
  // Has to happen before the return: captured ends with this function, and std::cout would be left
  // pointing at a destroyed buffer.
  std::cout.rdbuf(saved);
  return captured.str();
}

// Every code of the table, the gap at -38 and the codes around the table.
constexpr const char* kExpected = R"(-53 unknown error: -53
-52 unknown error: -52
-51 bad version
-50 invalid recipient
-49 post office is shutdown
-48 network fault
-47 can't extend archive
-46 bad archived message
-45 can't create folder
-44 too many post offices
-43 too many remote users
-42 can't add post office
-41 name too long
-40 unknown selector
-39 not initialized
-38 unknown error: -38
-37 duplicate name
-36 DBO out of range
-35 DBI out of range
-34 database too large
-33 remote access denied
-32 can't find database
-31 incorrect database version
-30 incorrect version
-29 database already unlocked
-28 database already locked
-27 DBP out of range
-26 pagetable corrupted
-25 pagetable full
-24 out of database disk
-23 session mismatch
-22 invalid session
-21 can't unlock database
-20 can't lock database
-19 can't access database
-18 internal error 42
-17 unknown segtype
-16 overlay not present
-15 can't open database
-14 user unknown
-13 permission denied
-12 can't read message
-11 illformed password
-10 user locked out
-9 not logged in
-8 password expired
-7 change password
-6 incorrect password
-5 out of memory
-4 invalid file
-3 out of disk space
-2 exceeded maximum value
-1 mail engine failure
0 no error
1 unknown error: 1
5 unknown error: 5
)";

TEST(PrintEngineError, PrintsTheTextOfEveryCode) {
  std::string printed;
  for (int code = -53; code <= 1; ++code) {
    // Printed brings the line end, so code -1 adds the whole line "-1 mail engine failure".
    printed += std::to_string(code) + " " + Printed(static_cast<EngineError>(code));
  }
  printed += "5 " + Printed(5);
  EXPECT_EQ(printed, kExpected);
}

TEST(PrintEngineError, CodesFarOutsideTheTable) {
  // The ends of the signed 16-bit range keep their sign and all their digits.
  EXPECT_EQ(Printed(-32768), "unknown error: -32768\n");
  EXPECT_EQ(Printed(32767), "unknown error: 32767\n");
  EXPECT_EQ(Printed(err::kCantOpenDatabase), "can't open database\n");
}

TEST(EngineErrorText, GivesThePrintedTextWithoutTheLineEnd) {
  // The range runs past the named codes on both sides, so the fallback text is compared too.
  for (int code = -60; code <= 10; ++code) {
    const auto c = static_cast<EngineError>(code);
    EXPECT_EQ(EngineErrorText(c) + "\n", Printed(c)) << code;
  }
}

}  // namespace
}  // namespace po
