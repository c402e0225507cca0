/*
 * Exercises a shared, copy-on-write text class, the range view taken from it and the counted
 * buffer beneath both. Copies point at one buffer until one of them is changed through a
 * SubString, which then writes to a buffer of its own. Many checks compare pointers and not just
 * text, because sharing, copying and in-place writing look the same from the contents. Size counts
 * the bytes of the buffer with its ending zero, so it can exceed Length plus one.
 */
#include "engine/base/string.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/engine_error.h"

namespace po {
namespace {

// Uses the length, because a range in the middle of its owner has no zero of its own.
std::string Of(const SubString& sub) { return std::string(sub.Data(), sub.Length()); }

TEST(String, ConstructionGivesTextAndSize) {
  struct Case {
    String s;
    const char* text;
    std::size_t size;
  } cases[] = {
      {String(), "", 1},
      {String("abc"), "abc", 4},
      {String(nullptr), "", 1},
      {String("abcdef", 2), "ab", 3},
      {String("ab\0cd", 5), "ab", 6},  // the size counts every byte given
      {String(nullptr, 3), "", 4},
  };
  for (const auto& c : cases) {
    // Length stops at the first zero byte while Size does not: five bytes with a zero in the
    // middle give length 2 and size 6. A null pointer with a count still gets that many bytes plus
    // one.
    EXPECT_STREQ(c.s.Text(), c.text);
    EXPECT_EQ(c.s.Length(), std::strlen(c.text));
    EXPECT_EQ(c.s.Size(), c.size) << c.text;
  }
}

TEST(String, CopiesAndMovesShareTheText) {
  String a("shared");
  String b = a;
  // Equal pointers prove that both objects use one buffer.
  EXPECT_EQ(b.Text(), a.Text());
  String c = std::move(b);
  EXPECT_EQ(c.Text(), a.Text());
  EXPECT_STREQ(b.Text(), "shared");  // a moved-from String keeps a valid text
  String d("other");
  d = std::move(c);
  EXPECT_EQ(d.Text(), a.Text());
  String& same = d;
  d = same;
  EXPECT_STREQ(d.Text(), "shared");
  // Assigning a whole String moves a to another buffer and leaves the text that d still shares
  // untouched.
  a = String("changed");
  EXPECT_STREQ(d.Text(), "shared");
}

TEST(String, ConcatSizesFollowTheBuffers) {
  const String padded("ab\0\0", 4);  // text "ab" in 5 bytes
  String a = String::Concat(padded, "cd");
  EXPECT_STREQ(a.Text(), "abcd");
  // The sizes are added and one of the two ending zeros is dropped: 5 + 3 - 1 = 7 bytes, although
  // "abcd" needs only 5.
  EXPECT_EQ(a.Size(), 5u + 3u - 1u);
  String b = String::Concat("", "");
  EXPECT_STREQ(b.Text(), "");
  EXPECT_EQ(b.Size(), 1u);
  String c = String::ConcatChar("dir", '\\');
  EXPECT_STREQ(c.Text(), "dir\\");
  EXPECT_EQ(c.Size(), 5u);
}

TEST(String, SubCountsFromTheEndAndCutsTheLength) {
  const String s("0123456789");
  // A negative start counts from the end, so -3 in ten characters is offset 7, and a length of -1
  // reaches to the end. A start of 12 is pulled back to 10, and a length of 5 from offset 8 is cut
  // to 2.
  struct Case {
    int start, length;
    const char* text;
    std::size_t offset;
  } cases[] = {
      {-3, -1, "789", 7},       {-3, 2, "78", 7}, {2, 3, "234", 2},  {8, 5, "89", 8},
      {0, -1, "0123456789", 0}, {3, 0, "", 3},    {10, 1, "", 10},   {12, -1, "", 10},
      {-20, 2, "01", 0},  // a start still before the text counts as 0
  };
  for (const auto& c : cases) {
    SubString sub = s.Sub(c.start, c.length);
    EXPECT_EQ(Of(sub), c.text) << c.start << "," << c.length;
    // The range must point into the owner's buffer, which shows that taking it copies nothing.
    EXPECT_EQ(sub.Data(), s.Text() + c.offset) << c.start << "," << c.length;
  }
  String copy(s.Sub(2, 3));
  EXPECT_STREQ(copy.Text(), "234");
  EXPECT_EQ(copy.Size(), 4u);
}

TEST(SubString, AssignReplacesTheRange) {
  // The same call also deletes, inserts and appends: an empty text removes the range, an empty
  // range inserts in front of it, and a range starting at 10 appends. Null acts as an empty text.
  struct Case {
    int start, length;
    const char* text;
    const char* result;
  } cases[] = {
      {2, 3, "XYZ", "01XYZ56789"},  {2, 3, "X", "01X56789"},
      {2, 3, "WXYZ", "01WXYZ56789"}, {-3, -1, "", "0123456"},
      {0, 0, "ab", "ab0123456789"},  {10, 1, "!", "0123456789!"},
      {0, -1, nullptr, ""},
  };
  for (const auto& c : cases) {
    String s("0123456789");
    SubString sub = s.Sub(c.start, c.length);
    sub.Assign(c.text);
    EXPECT_STREQ(s.Text(), c.result) << c.start << "," << c.length;
    EXPECT_EQ(s.Size(), std::strlen(c.result) + 1) << c.result;
    EXPECT_EQ(Of(sub), c.text == nullptr ? "" : c.text);  // the range now covers the new text
  }
}

TEST(SubString, SameLengthAssignKeepsTheBuffer) {
  String s("0123456789");
  const char* buffer = s.Text();
  s.Sub(2, 3).Assign("abc");
  EXPECT_STREQ(s.Text(), "01abc56789");
  // With equal lengths nothing has to move, so an owner that shares its text with nobody is
  // changed in place.
  EXPECT_EQ(s.Text(), buffer);
  EXPECT_EQ(s.Size(), 11u);
}

TEST(SubString, AssignCopiesASharedTextFirst) {
  // The same-length text matters most: it would fit in place, and writing it there would change
  // the other String as well.
  for (const char* text : {"XY", "XYZW", ""}) {
    String owner("0123456789");
    const String other = owner;
    SubString sub = owner.Sub(4, 2);
    sub.Assign(text);
    EXPECT_STREQ(other.Text(), "0123456789") << text;
    EXPECT_EQ(std::string(owner.Text()), "0123" + std::string(text) + "6789");
    EXPECT_NE(owner.Text(), other.Text());
  }
}

TEST(SubString, AssignMayTakeItsTextFromTheOwner) {
  String a("abcdef");
  // The source lies in the buffer that is being changed, so it must be read before it is moved or
  // released. In the second case "ab" gives way to "bcdef", the text grows, and the untouched
  // "cdef" follows it.
  a.Sub(0, 3).Assign(a.Text() + 3);
  EXPECT_STREQ(a.Text(), "defdef");
  String b("abcdef");
  b.Sub(0, 2).Assign(b.Text() + 1);
  EXPECT_STREQ(b.Text(), "bcdefcdef");
}

TEST(SubString, RangeStaysInsideAnOwnerThatShrank) {
  String s("0123456789");
  SubString sub = s.Sub(5, 5);
  s = String("ab");
  // The range was 5 to 10 and the text now ends at 2. The range shrinks to an empty one at the
  // end, so the assignment appends.
  EXPECT_EQ(sub.Length(), 0u);
  sub.Assign("X");
  EXPECT_STREQ(s.Text(), "abX");
}

TEST(SubString, AssignThroughAConstStringIsRefused) {
  const String s("abc");
  SubString sub = s.Sub(0, 1);
  try {
    // The range remembers that it came from a const String, so the refusal happens at run time as
    // a fatal error and leaves the text unchanged.
    sub.Assign("x");
    FAIL() << "assigned through a const String";
  } catch (const FatalEngineError& e) {
    EXPECT_EQ(e.code(), err::kFailure);
  }
  EXPECT_STREQ(s.Text(), "abc");
}

TEST(StringRep, AssignKeepsOrGrowsTheCapacity) {
  StringRep rep("abcdef");
  rep.Assign("xy", 3);
  EXPECT_STREQ(rep.Text(), "xy");
  // Three bytes fit into the existing seven, so the size stays. Fourteen do not, and the buffer
  // grows to exactly that.
  EXPECT_EQ(rep.Size(), 7u);
  rep.Assign("a longer text", 14);
  EXPECT_STREQ(rep.Text(), "a longer text");
  EXPECT_EQ(rep.Size(), 14u);
  rep.Assign(rep.Text() + 2, 12);  // from inside itself
  EXPECT_STREQ(rep.Text(), "longer text");
  // The count includes the last byte, which is overwritten by the zero: of 'a' and 'b' only 'a' is
  // left.
  rep.Assign("abc", 2);  // the last byte stored is always a zero
  EXPECT_STREQ(rep.Text(), "a");
}

}  // namespace
}  // namespace po
