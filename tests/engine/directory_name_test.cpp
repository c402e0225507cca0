/*
 * Covers the way a name goes from typed text to its stored form, in which a zero byte ends each
 * part, and back to text. NormalizeNameInput makes the stored bytes, StoredName splits them into
 * parts and rebuilds both text orders, and the comparison functions work without regard to ASCII
 * case. The literals need the s suffix, because a plain C string would end at the first zero.
 */
#include "engine/directory/directory_name.h"

#include <gtest/gtest.h>

#include <string>

namespace po {
namespace {

using namespace std::string_literals;

TEST(StoredNameTest, TwoPartNameGivesBothTextForms) {
  StoredName name("Smith\0John\0"s);
  // Both zeros count: 5 + 1 for Smith and 4 + 1 for John.
  EXPECT_EQ(name.length(), 11u);
  EXPECT_TRUE(name.HasTwoParts());
  EXPECT_EQ(name.FirstPart(), "Smith");
  EXPECT_EQ(name.SecondPart(), "John");
  EXPECT_EQ(name.LastFirst(), "Smith, John");
  EXPECT_EQ(name.FirstLast(), "John Smith");
  // The eleven characters of "Smith, John" and a closing zero; the comma form is the longer of the
  // two.
  EXPECT_EQ(name.TextBufferSize(), 12u);
}

TEST(StoredNameTest, OnePartNameIsBothForms) {
  StoredName name("HQ Office\0"s);
  EXPECT_FALSE(name.HasTwoParts());
  EXPECT_EQ(name.LastFirst(), "HQ Office");
  EXPECT_EQ(name.FirstLast(), "HQ Office");
  EXPECT_EQ(name.TextBufferSize(), 10u);
}

TEST(StoredNameTest, DamagedNameWithoutZeroStaysInsideItsBytes) {
  StoredName name("abc"s);
  EXPECT_FALSE(name.HasTwoParts());
  EXPECT_EQ(name.LastFirst(), "abc");
  StoredName empty(""s);
  EXPECT_EQ(empty.LastFirst(), "");
  EXPECT_EQ(empty.FirstLast(), "");
}

struct NormalizeCase {
  const char* input;
  std::string stored;
};

class NormalizeNameInputTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeNameInputTest, GivesTheStoredForm) {
  EXPECT_EQ(NormalizeNameInput(GetParam().input), GetParam().stored);
}

// Only the first comma splits the name, so "John, Jr" stays whole as the second part. Spaces
// around a part go and inner runs shrink to one. An empty second part is dropped, while empty
// input still gives one zero.
INSTANTIATE_TEST_SUITE_P(
    Inputs, NormalizeNameInputTest,
    ::testing::Values(NormalizeCase{"Smith , John", "Smith\0John\0"s},
                      NormalizeCase{"  Smith ,  John  ", "Smith\0John\0"s},
                      NormalizeCase{"John   Smith", "John Smith\0"s},
                      NormalizeCase{"Smith,", "Smith\0"s},
                      NormalizeCase{"Smith, John, Jr", "Smith\0John, Jr\0"s},
                      NormalizeCase{"", "\0"s}));

TEST(CompareNoCaseTest, FoldsAsciiLettersOnly) {
  EXPECT_EQ(CompareNoCase("SMITH", "smith"), 0);
  EXPECT_LT(CompareNoCase("Adams", "brown"), 0);
  EXPECT_GT(CompareNoCase("smithe", "Smith"), 0);
  EXPECT_NE(CompareNoCase("\x81", "\xA1"), 0);  // bytes above 127 are not folded
  EXPECT_TRUE(EqualNoCase("Post Office", "POST OFFICE"));
  EXPECT_FALSE(EqualNoCase("Post", "Posts"));
}

TEST(StoredNamesMatchTest, MatchesEitherNameOrderIgnoringCase) {
  StoredName stored("Smith\0John\0"s);
  EXPECT_TRUE(StoredNamesMatch(stored, StoredName(NormalizeNameInput("smith, john"))));
  EXPECT_TRUE(StoredNamesMatch(stored, StoredName(NormalizeNameInput("JOHN SMITH"))));
  EXPECT_TRUE(StoredNamesMatch(StoredName(NormalizeNameInput("john smith")), stored));
  // Without a comma this is a single part, and "Smith John" equals neither "Smith, John" nor "John
  // Smith".
  EXPECT_FALSE(StoredNamesMatch(stored, StoredName(NormalizeNameInput("Smith John"))));
  EXPECT_FALSE(StoredNamesMatch(stored, StoredName(NormalizeNameInput("Smith, Jon"))));
}

TEST(LetterSlotTest, MapsLettersAndEndsOnLowBytes) {
  EXPECT_EQ(LetterSlot('A'), 0);
  EXPECT_EQ(LetterSlot('z'), 25);
  EXPECT_EQ(LetterSlot('_'), 26);
  // Where char is signed this byte is negative; it must still get the slot for other characters
  // and not the -1 of low bytes.
  EXPECT_EQ(LetterSlot('\x84'), 26);
  EXPECT_EQ(LetterSlot(' '), -1);
  EXPECT_EQ(LetterSlot('\0'), -1);
}

}  // namespace
}  // namespace po
