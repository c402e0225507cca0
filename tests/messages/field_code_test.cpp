// Field codes: a type byte's code, a code's type byte, and which fields a
// code selects.

#include <gtest/gtest.h>

#include "messages/record/field_code.h"

namespace po {
namespace {

TEST(FieldCodeTest, TypeBytesAndCodesMapBothWays) {
  struct Case {
    std::uint8_t type;
    std::uint32_t code;
  };
  const Case cases[] = {
      {0, 0},           {1, 0x2},         {3, 0x8},         {5, 0x20},
      {15, 0x8000},     {22, 0x400000},   {26, 0x4000000},  {27, 0x0800001B},
      {28, 0x0800001C}, {29, 0x0800001D}, {30, 0x0800001E}, {31, 0x0800001F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FieldCodeOfType(c.type), c.code) << int{c.type};
    EXPECT_EQ(TypeOfCode(c.code), c.type) << std::hex << c.code;
  }
}

TEST(FieldCodeTest, CodesOfAttributesGiveTheTypeOfTheirHighestFieldBit) {
  struct Case {
    std::uint32_t code;
    std::uint8_t type;
  };
  const Case cases[] = {
      {0x10000002, 1},   // text of the author
      {0x20000002, 1},   // 16-bit of the author
      {0x10000020, 5},   // subject text
      {0x20400000, 22},  // priority
      {0x20004000, 14},  // receipt wanted
      {0x00060000, 18},  // a group: its highest type
      {0x00000001, 1},   // bit 0 counts as type 1
      {0x70000000, 0},   // only kind bits
  };
  for (const Case& c : cases) EXPECT_EQ(TypeOfCode(c.code), c.type) << std::hex << c.code;
}

TEST(FieldCodeTest, ExplicitCodesSelectByEqualityAndBitCodesByACommonBit) {
  struct Case {
    std::uint32_t code;
    std::uint8_t type;
    bool selects;
  };
  const Case cases[] = {
      {0, 1, true},             // 0 selects every field
      {0, 30, true},
      {0x10000002, 1, true},    // text kind, author bit
      {0x20000002, 1, true},
      {0x10000002, 3, false},
      {0x00060000, 17, true},   // the blind recipients together
      {0x00060000, 18, true},
      {0x00060000, 3, false},
      {0x00000418, 10, true},   // the first recipient class
      {0x00003800, 12, true},   // the second
      {0x00003800, 4, false},
      {0x0800001C, 28, true},   // explicit: equal
      {0x0800001C, 29, false},
      {0x0800001D, 29, true},
      {0x0800001F, 31, true},
      {0x10000002, 31, false},  // the composed author is not a bit code
      {0x0800001E, 30, true},   // the hidden recipient: only its own code
      {0x00060000, 30, false},
      {0x00000002, 27, false},  // a bit code never selects an explicit field
      {0x7FFFFFFF, 30, false},
      {0x07FFFFFF, 26, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeSelectsType(c.code, c.type), c.selects) << std::hex << c.code << " type " << std::dec
                                                          << int{c.type};
  }
}

}  // namespace
}  // namespace po
