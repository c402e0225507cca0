// The VIM status word and the mapping of engine results onto it.

#include "vim/vim_status.h"

#include <gtest/gtest.h>

#include <map>

namespace po::vim {
namespace {

TEST(VimStatus, KeepsTheEngineCodeAsASigned16BitHighWord) {
  // -13 in 16 bits is 0xFFF3 and 10 is 0x000A, which together make 0xFFF3000A.
  EXPECT_EQ(MakeVimStatus(10, -13), 0xFFF3000Au);
  EXPECT_EQ(MakeVimStatus(2, -22), 0xFFEA0002u);
  EXPECT_EQ(MakeVimStatus(0), 0u);
  EXPECT_EQ(VimStatusCode(0xFFF3000Au), 10);
  // The high word has to be read as signed: taken as unsigned, 0xFFF3 would come back as 65523.
  EXPECT_EQ(VimEngineCode(0xFFF3000Au), -13);
  // Status 0 with an engine code is not a success: only all 32 bits 0 are.
  EXPECT_NE(MakeVimStatus(0, -1), 0u);
}

TEST(MapEngineStatus, MapsEveryEngineCodeOfTheTable) {
  const std::map<int, std::uint16_t> expected = {
      {0, 0},    {-3, 27},  {-4, 22},  {-5, 8},   {-6, 11},  {-7, 11},  {-8, 11},  {-9, 10},  {-10, 11},
      {-11, 11}, {-12, 24}, {-15, 22}, {-16, 9},  {-17, 24}, {-18, 24}, {-19, 24}, {-20, 27}, {-21, 27},
      {-22, 10}, {-23, 10}, {-24, 27}, {-25, 27}, {-28, 27}, {-29, 27}, {-30, 26}, {-31, 26}, {-32, 22},
      {-33, 22}, {-34, 27}, {-37, 14}, {-40, 12}, {-41, 5},
  };
  // The walk also meets codes that the map leaves out, such as -1 and -2. Those must give status 1
  // and still carry their own engine code in the high word.
  for (int code = 0; code >= -51; --code) {
    auto it = expected.find(code);
    std::uint16_t want = it != expected.end() ? it->second : 1;
    VimStatus got = MapEngineStatus(static_cast<EngineError>(code));
    EXPECT_EQ(VimStatusCode(got), want) << code;
    EXPECT_EQ(VimEngineCode(got), code) << code;
  }
  EXPECT_EQ(MapEngineStatus(-41), 0xFFD70005u);
  EXPECT_EQ(MapEngineStatus(-2), MakeVimStatus(1, -2));
  EXPECT_EQ(MapEngineStatus(0), 0u);
}

TEST(MapEngineStatus, GivesFailureForCodesOutsideTheTable) {
  // -52 is the first code past the range walked above, and 1 and 5 have the wrong sign. -32768 is
  // the lowest 16-bit value, whose negation does not fit in 16 bits.
  for (int code : {-52, -100, 1, 5, -32768}) {
    VimStatus got = MapEngineStatus(static_cast<EngineError>(code));
    EXPECT_EQ(VimStatusCode(got), 1) << code;
    EXPECT_EQ(VimEngineCode(got), code) << code;
  }
}

}  // namespace
}  // namespace po::vim
