/*
 * Checks the in-place text helpers and the two functions built for names, mostly through tables of
 * input and expected result. The trimming helpers share one signature, so a single table can drive
 * them through a function pointer. NormalizeUserName and FormatUserFileName take a capacity and
 * report failure, but they leave the buffer differently: the first keeps the original name, the
 * second leaves an empty text.
 */
#include "engine/base/text_helpers.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace po {
namespace {

using InPlace = void (*)(char*, char);

// The helpers shorten the text by moving its zero, which std::string does not notice. Returning
// c_str() builds a new string that ends at that zero.
std::string Apply(InPlace helper, const std::string& text, char c) {
  std::string buffer = text;
  helper(buffer.data(), c);
  return buffer.c_str();
}

TEST(TextHelpers, RunsOfACharacter) {
  struct Case {
    InPlace helper;
    const char* name;
    const char* text;
    const char* result;
  } cases[] = {
      {TrimLeading, "TrimLeading", "  a b  ", "a b  "},
      {TrimLeading, "TrimLeading", "   ", ""},
      {TrimLeading, "TrimLeading", "", ""},
      {TrimTrailing, "TrimTrailing", "  a b  ", "  a b"},
      {TrimTrailing, "TrimTrailing", "   ", ""},
      {TrimBoth, "TrimBoth", "  a b  ", "a b"},
      {TrimBoth, "TrimBoth", "ab", "ab"},
      {SqueezeRuns, "SqueezeRuns", "  a   b c  ", " a b c "},
      {SqueezeRuns, "SqueezeRuns", "abc", "abc"},
      {RemoveAll, "RemoveAll", " a  b c ", "abc"},
      {RemoveAll, "RemoveAll", "   ", ""},
  };
  // Only the given character is treated as a run, so the last check repeats the trimming with a
  // dash.
  for (const auto& c : cases) {
    EXPECT_EQ(Apply(c.helper, c.text, ' '), c.result) << c.name << "(\"" << c.text << "\")";
  }
  EXPECT_EQ(Apply(TrimBoth, "--x--", '-'), "x");
}

TEST(TextHelpers, FindTextIgnoresTheCaseOfAsciiLetters) {
  struct Case {
    const char* text;
    const char* pattern;
    int position;  // -1: none
  } cases[] = {
      {"John Smith FAX#12", "FAX#", 11}, {"john fax#1", "FAX#", 5}, {"FAX#", "fax#", 0},
      {"John Smith", "FAX#", -1},        {"FA", "FAX#", -1},        {"abc", "", 0},
      {"\xe4x", "\xc4X", -1},  // bytes above 127 compare as they are
  };
  for (const auto& c : cases) {
    const char* found = FindText(c.text, c.pattern);
    // No match is turned into -1, since subtracting from a null pointer would have no meaning. An
    // empty pattern is found at position 0.
    EXPECT_EQ(found == nullptr ? -1 : found - c.text, c.position) << c.text << " / " << c.pattern;
  }
}

TEST(TextHelpers, UpperCaseTouchesOnlyAToZ) {
  // The characters next to the letter ranges are included: the backquote and brace around a to z,
  // and the at sign and bracket around A to Z.
  char text[] = "az AZ {`@[ 09 \xe4";
  UpperCaseInPlace(text);
  EXPECT_STREQ(text, "AZ AZ {`@[ 09 \xe4");
}

TEST(NormalizeUserName, NormalForms) {
  // The part before the first comma goes behind the rest, and runs of spaces shrink to one. A fax
  // tail is set apart first: it gets two spaces before it in a name without a comma but one in a
  // name that was turned around. Only the first letter of the fax mark is raised, so "fAx#1"
  // becomes "FAx#1".
  struct Case {
    const char* name;
    const char* normal;
  } cases[] = {
      {"  Smith ,   John  ", "John Smith"},
      {",John", "John"},
      {", John", "John"},
      {"Smith,", "Smith"},
      {"Smith , ", "Smith"},
      {"John    Smith", "John Smith"},
      {"Smith, John, Jr", "John, Jr Smith"},  // only the first comma splits
      {"John Smith FAX#123", "John Smith  FAX#123"},
      {"Smith, John FAX#123", "John Smith FAX#123"},
      {"John Smith fax#123", "John Smith  Fax#123"},
      {"Smith, John fAx#1", "John Smith FAx#1"},
      {"A FAX#1, B", "A  FAX#1, B"},  // a comma in the fax tail does not split
      {"FAX#9", "FAX#9"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    char buffer[kUserNameWorkSize];
    std::strcpy(buffer, c.name);
    EXPECT_TRUE(NormalizeUserName(buffer, sizeof buffer)) << c.name;
    EXPECT_STREQ(buffer, c.normal) << c.name;
  }
}

TEST(NormalizeUserName, RefusesAFormLongerThanItsWorkBufferOrTheCallersBuffer) {
  // The longest form leaves one byte for the zero. A name of 248 letters with " FAX#1" has 254
  // characters and grows to 255, which just fits; one letter more is refused.
  const std::string longest(kUserNameWorkSize - 1, 'a');
  struct Case {
    std::string name;
    std::size_t capacity;  // 0: room for anything
    bool accepted;
    std::string normal;
  } cases[] = {
      {longest, 0, true, longest},
      {longest + "a", 0, false, ""},
      {" " + longest + " ", 0, true, longest},  // measured after trimming
      {std::string(248, 'a') + " FAX#1", 0, true, std::string(248, 'a') + "  FAX#1"},
      {std::string(249, 'a') + " FAX#1", 0, false, ""},  // would grow to 256
      {"John Smith FAX#1", 17, false, ""},  // grows by one: no room
      {"John Smith FAX#1", 18, true, "John Smith  FAX#1"},
  };
  for (const auto& c : cases) {
    // The zeros behind the name give the function room to grow, so a refusal comes from the limit
    // being tested and not from the real buffer.
    std::string buffer = c.name + std::string(kUserNameWorkSize + 2, '\0');
    const std::size_t capacity = c.capacity != 0 ? c.capacity : buffer.size();
    EXPECT_EQ(NormalizeUserName(buffer.data(), capacity), c.accepted) << c.name;
    // A refused name must still be in the buffer exactly as the caller passed it.
    EXPECT_EQ(std::string(buffer.c_str()), c.accepted ? c.normal : c.name) << c.name;
  }
}

TEST(FormatUserFileName, NamesOfMailboxFiles) {
  // Numbers up to 99999 are written in decimal. From 100000 on, 555360 is added and the sum is
  // written in hex: 100000 becomes 655360, which is A0000, and 493215 becomes FFFFF. For
  // 0x7FFFFFFF the sum no longer fits a signed 32-bit number, so the addition must be done in an
  // unsigned or wider type. A suffix other than 0 is padded with spaces to three places.
  struct Case {
    const char* directory;
    std::int32_t user;
    int suffix;
    const char* name;
  } cases[] = {
      {"M:\\TWDATA", 1, 0, "M:\\TWDATA\\usr00001"},
      {"po", 0, 0, "po\\usr00000"},
      {"po", 99999, 0, "po\\usr99999"},
      {"po", 100000, 0, "po\\usrA0000"},
      {"po", 100001, 0, "po\\usrA0001"},
      {"po", 493215, 0, "po\\usrFFFFF"},
      {"po", 493216, 0, "po\\usr100000"},  // past eight characters
      {"po", 0x7FFFFFFF, 0, "po\\usr8008795F"},
      {"po", 12, 5, "po\\usr00012.  5"},
      {"po", 12, 123, "po\\usr00012.123"},
      {"", 7, 0, "\\usr00007"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    EXPECT_TRUE(FormatUserFileName(buffer, sizeof buffer, c.directory, c.user, c.suffix));
    EXPECT_STREQ(buffer, c.name);
  }
}

TEST(FormatUserFileName, RefusesABufferTooSmall) {
  const char* full = "po\\usr00001.  3";
  // The full name has 15 characters, so 16 is the first capacity that works. Below that the old
  // content is replaced by an empty text, and no partial name is left that could be mistaken for a
  // file.
  for (std::size_t capacity = 1; capacity <= std::strlen(full) + 1; ++capacity) {
    char buffer[32] = "old";
    const bool fits = capacity == std::strlen(full) + 1;
    EXPECT_EQ(FormatUserFileName(buffer, capacity, "po", 1, 3), fits) << capacity;
    EXPECT_STREQ(buffer, fits ? full : "") << capacity;
  }
}

}  // namespace
}  // namespace po
