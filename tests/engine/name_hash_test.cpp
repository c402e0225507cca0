#include "engine/storage/name_hash.h"

#include <gtest/gtest.h>

namespace po {
namespace {

TEST(NameHash, IsTheCcittCrcOfTheNameInCapitals) {
  EXPECT_EQ(NameHash("123456789"), 0x29B1);  // the CRC's published check value
  EXPECT_EQ(NameHash(""), 0xFFFF);
  EXPECT_EQ(NameHash("John Smith"), NameHash("JOHN SMITH"));
  EXPECT_EQ(NameHash("smith\0john"), NameHash("SMITH"));
  EXPECT_EQ(NameHash(std::string_view("SMITH\0JOHN", 10)), NameHash("SMITH"));  // up to the zero
  EXPECT_NE(NameHash("John Smith"), NameHash("John Smyth"));
  // Only a-z fold: bytes above 127 hash as they are.
  EXPECT_NE(NameHash("\x82"), NameHash("\x90"));
}

}  // namespace
}  // namespace po
