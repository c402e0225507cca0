// The code page tables, held against glibc's own readers of code pages 437
// and 850, and the translation between the application's character set and
// the machine's.

#include "vim/charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/env.h"
#include "tests/support/scoped_variable.h"
#include "vim/code_page_tables.h"

namespace po::vim {
namespace {

// The Unicode character a code page byte stands for, by iconv.
std::optional<char32_t> CharacterOf(const char* code_page, std::uint8_t byte) {
  iconv_t cd = iconv_open("UTF-32LE", code_page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* in_p = in;
  char* out_p = reinterpret_cast<char*>(out);
  std::size_t in_left = 1, out_left = 4;
  std::size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || out_left != 0) return std::nullopt;
  return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24));
}

// The byte of `code_page` that holds the character, by iconv.
std::optional<std::uint8_t> ByteOf(const char* code_page, char32_t c) {
  iconv_t cd = iconv_open(code_page, "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                         static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
  char out[4] = {};
  char* in_p = reinterpret_cast<char*>(in);
  char* out_p = out;
  std::size_t in_left = 4, out_left = sizeof out;
  std::size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || out_left != sizeof out - 1) return std::nullopt;
  return static_cast<std::uint8_t>(out[0]);
}

// What the table must hold for `byte`: the exceptions given, else the byte
// itself below 0x80, the other page's byte for the same character, or the
// no-break space 0xFF.
void CheckTable(const std::array<std::uint8_t, 256>& table, const char* from, const char* to,
                const std::map<int, int>& exceptions) {
  ASSERT_TRUE(CharacterOf(from, 0x41).has_value()) << "iconv lacks " << from;
  for (int byte = 0; byte < 256; ++byte) {
    int expected = 0xFF;
    if (auto it = exceptions.find(byte); it != exceptions.end()) {
      expected = it->second;
    } else if (byte < 0x80) {
      expected = byte;
    } else if (auto c = CharacterOf(from, static_cast<std::uint8_t>(byte))) {
      if (auto b = ByteOf(to, *c)) expected = *b;
    }
    EXPECT_EQ(table[byte], expected) << from << " byte 0x" << std::hex << byte;
  }
}

TEST(CodePageTables, Table437To850HoldsEveryByteAsTheIndependentReaderDoes) {
  // Pilcrow and section sign sit at 0x14 and 0x15 in 437; the bullet
  // operator becomes the black square; square root and superscript n stay.
  CheckTable(Table437To850(), "CP437", "CP850", {{0x14, 0xF4}, {0x15, 0xF5}, {0xF9, 0xFE}, {0xFB, 0xFB}, {0xFC, 0xFC}});
}

TEST(CodePageTables, Table850To437HoldsEveryByteAsTheIndependentReaderDoes) {
  CheckTable(Table850To437(), "CP850", "CP437",
             {{0xCF, 0x24}, {0xDD, 0x7C}, {0xEE, 0xC4}, {0xEF, 0x27}, {0xF4, 0x14}, {0xF5, 0x15}, {0xF7, 0x2C},
              {0xF9, 0x22}});
}

TEST(CodePageTables, ExceptionsByHand) {
  EXPECT_EQ(Table437To850()[0x9B], 0xBD);  // cent sign
  EXPECT_EQ(Table850To437()[0x9B], 0xFF);  // small o with stroke: not in 437
  EXPECT_EQ(Table850To437()[0xBD], 0x9B);
  EXPECT_EQ(Table437To850()[0xE1], 0xE1);  // sharp s
  EXPECT_EQ(Table850To437()[0x14], 0x14);  // no exception this way below 0x80
  EXPECT_EQ(Table437To850()[0x7F], 0x7F);
}

// Sets the two character sets for a test and puts the old ones back.
class CharsetTest : public ::testing::Test {
 protected:
  CharsetTest() : machine_(MachineCharset()), current_(CurrentCharset()) {}
  ~CharsetTest() override {
    SetMachineCharset(machine_);
    SetCurrentCharset(current_);
  }
  void Use(std::int32_t machine, std::int32_t application) {
    SetMachineCharset(machine);
    SetCurrentCharset(application);
  }

 private:
  std::int32_t machine_;
  std::int32_t current_;
};

TEST_F(CharsetTest, Machine437AndApplication850TranslateBothWays) {
  Use(kCharset437, kCharset850);
  char to_engine[2] = {};
  ToEngineCharset(to_engine, "\x9B", 0);
  EXPECT_EQ(static_cast<std::uint8_t>(to_engine[0]), 0xFF);
  EXPECT_EQ(to_engine[1], 0);
  char from_engine[4] = {};
  FromEngineCharset(from_engine, "1\x9B", 0);
  EXPECT_STREQ(from_engine, "1\xBD");
}

TEST_F(CharsetTest, Machine850AndApplication437UseTheOtherTables) {
  Use(kCharset850, kCharset437);
  std::uint8_t byte = 0x9B;
  ToEngineCharset(&byte, &byte, 1);
  EXPECT_EQ(byte, 0xBD);
  FromEngineCharset(&byte, &byte, 1);
  EXPECT_EQ(byte, 0x9B);
}

TEST_F(CharsetTest, EqualCharacterSetsChangeNothing) {
  std::array<std::uint8_t, 256> all{};
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  for (std::int32_t set : {kCharset437, kCharset850}) {
    Use(set, set);
    std::array<std::uint8_t, 256> copy{};
    ToEngineCharset(copy.data(), all.data(), all.size());
    EXPECT_EQ(copy, all);
    FromEngineCharset(copy.data(), copy.data(), copy.size());
    EXPECT_EQ(copy, all);
  }
}

TEST_F(CharsetTest, ACountedTranslationChangesExactlyThatManyBytes) {
  Use(kCharset437, kCharset850);
  std::array<std::uint8_t, 14> bytes;
  bytes.fill(0x9B);  // every one of them changes when translated
  ToEngineCharset(bytes.data() + 2, bytes.data() + 2, 10);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(bytes[i], i >= 2 && i < 12 ? 0xFF : 0x9B) << i;
  }
  // A counted translation goes on past zero bytes.
  std::uint8_t with_zero[3] = {0x9B, 0, 0x9B};
  ToEngineCharset(with_zero, with_zero, 3);
  EXPECT_EQ(with_zero[2], 0xFF);
}

TEST(MachineCharset, FollowsTheDosCodePage) {
  {
    test::ScopedVariable page("DOSCODEPAGE", std::nullopt);
    EXPECT_EQ(GetMachineCharset(), kCharset437);
  }
  {
    test::ScopedVariable page("DOSCODEPAGE", "850");
    EXPECT_EQ(GetMachineCharset(), kCharset850);
  }
  {
    test::ScopedVariable page("DOSCODEPAGE", "437");
    EXPECT_EQ(GetMachineCharset(), kCharset437);
  }
}

}  // namespace
}  // namespace po::vim
