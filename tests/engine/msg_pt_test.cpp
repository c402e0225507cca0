#include "engine/files/msg_pt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <vector>

#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

using test::FatalCode;

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed = 0) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + seed);
  return bytes;
}

class MsgPTTest : public test::PostOfficeTest {
 protected:
  void SetUp() override {
    test::PostOfficeSetup setup;
    setup.root_key = test::TestKeyRecord(1, 9);
    Build(setup);
  }
  // Writes `bytes` as one unit at offset 0 of msgvault.
  void WriteUnit(const std::vector<std::uint8_t>& bytes) {
    auto s = OpenedSession();
    MsgPT& m = *s->message_file();
    m.Seek(0);
    ASSERT_EQ(m.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())), bytes.size());
    ASSERT_EQ(m.FlushBufferPadded(), bytes.size());
    s->ClosePostOffice();
  }
  std::uintmax_t FileSize() { return std::filesystem::file_size(dir_.File("msgvault")); }
};

TEST_F(MsgPTTest, ReadsAreAlignedToBlocksAndServedFromTheReadBlock) {
  const auto unit = Pattern(4096);
  WriteUnit(unit);
  auto s = OpenedSession();
  MsgPT& m = *s->message_file();
  ASSERT_EQ(m.cipher().kind(), 2);  // forced for msgvault under a kind-1 dirvault

  std::uint8_t got[8192];
  m.Seek(1000);
  int reads = faults_.Calls(FaultOp::kRead);
  ASSERT_EQ(m.Read(got, 100), 100u);
  EXPECT_EQ(faults_.Calls(FaultOp::kRead) - reads, 2);  // the blocks at 512 and 1024
  EXPECT_TRUE(std::equal(got, got + 100, unit.begin() + 1000));
  EXPECT_EQ(m.Tell(), 1100u);
  EXPECT_EQ(m.read_block_offset(), 1024u);

  reads = faults_.Calls(FaultOp::kRead);
  ASSERT_EQ(m.Read(got, 100), 100u);
  EXPECT_EQ(faults_.Calls(FaultOp::kRead), reads);  // from the cached block at 1024
  EXPECT_TRUE(std::equal(got, got + 100, unit.begin() + 1100));

  // Head from a block, whole blocks straight in, tail from a block.
  m.Seek(100);
  ASSERT_EQ(m.Read(got, 3000), 3000u);
  EXPECT_TRUE(std::equal(got, got + 3000, unit.begin() + 100));
  EXPECT_EQ(m.Tell(), 3100u);

  // The end of the file ends the read with what was delivered.
  m.Seek(4000);
  EXPECT_EQ(m.Read(got, 200), 96u);
  EXPECT_EQ(m.Tell(), 4096u);
  m.Seek(1024);
  EXPECT_EQ(m.Read(got, 1024 + 512 * 10), 3072u);
}

TEST_F(MsgPTTest, WriteBufferGoesOutWhenFullAndAtItsPlace) {
  auto s = OpenedSession();
  MsgPT& m = *s->message_file();
  const auto bytes = Pattern(10000, 3);
  m.Seek(512);
  EXPECT_EQ(m.Write(bytes.data(), 10000), 10000u);
  EXPECT_EQ(m.held(), 10000u - MsgPT::kWriteBufferSize);
  EXPECT_EQ(FileSize(), 512u + MsgPT::kWriteBufferSize);
  m.Seek(0);  // the held bytes still go where they were taken
  EXPECT_EQ(m.FlushBufferPadded(), 2048u);  // 1808 held, padded
  EXPECT_EQ(FileSize(), 512u + 10240u);

  std::vector<std::uint8_t> back(10000);
  m.Seek(512);
  ASSERT_EQ(m.Read(back.data(), 10000), 10000u);
  EXPECT_EQ(back, bytes);
}

// Held bytes reach the file only through a flush: a close drops them (a
// caller's mistake, which stops a debug build), and so does the fatal path.
TEST_F(MsgPTTest, HeldBytesAreDroppedByCloseAndByTheFatalPath) {
  const auto bytes = Pattern(1024, 5);
  {
    auto s = OpenedSession();
    MsgPT& m = *s->message_file();
    m.Seek(0);
    m.Write(bytes.data(), 1024);
    EXPECT_EQ(FileSize(), 0u);
    EXPECT_EQ(m.FlushBuffer(), 1024u);
    EXPECT_EQ(FileSize(), 1024u);
    m.Write(bytes.data(), 512);
    EXPECT_DEBUG_DEATH(m.Close(), "flush first");
    EXPECT_EQ(FileSize(), 1024u);
  }
  {
    auto s = OpenedSession();
    MsgPT& m = *s->message_file();
    m.Seek(1024);
    m.Write(bytes.data(), 512);
    EXPECT_EQ(FatalCode([&] { Session::Fail(s.get(), err::kFailure); }), err::kFailure);
    EXPECT_EQ(m.held(), 0u);
    s->ClosePostOffice();
    EXPECT_EQ(FileSize(), 1024u);
  }
  auto s = OpenedSession();
  std::vector<std::uint8_t> back(1024);
  s->message_file()->Seek(0);
  ASSERT_EQ(s->message_file()->Read(back.data(), 1024), 1024u);
  EXPECT_EQ(back, bytes);
}

// A read and a held write start from the position the system answers: a
// position query that fails is asked again (taken as 0 it would read the
// file's first block and write the held bytes over it), and one that keeps
// failing is fatal, as a seek is.
TEST_F(MsgPTTest, AFailingPositionQueryIsAskedAgainAndNeverTakenAsTheStart) {
  const auto unit = Pattern(4096);
  WriteUnit(unit);
  auto s = OpenedSession();
  MsgPT& m = *s->message_file();
  std::uint8_t got[100];
  m.Seek(1000);
  faults_.FailNth(FaultOp::kSeek, 1, kDosGeneralFailure);
  ASSERT_EQ(m.Read(got, 100), 100u);
  EXPECT_TRUE(std::equal(got, got + 100, unit.begin() + 1000));

  const auto bytes = Pattern(512, 9);
  m.Seek(2048);
  faults_.FailNth(FaultOp::kSeek, 1, kDosGeneralFailure);
  ASSERT_EQ(m.Write(bytes.data(), 512), 512u);
  ASSERT_EQ(m.FlushBuffer(), 512u);
  std::vector<std::uint8_t> back(4096);
  m.Seek(0);
  ASSERT_EQ(m.Read(back.data(), 4096), 4096u);
  std::vector<std::uint8_t> expected = unit;
  std::copy(bytes.begin(), bytes.end(), expected.begin() + 2048);
  EXPECT_EQ(back, expected);

  faults_.FailAlways(FaultOp::kSeek, kDosGeneralFailure);
  EXPECT_EQ(FatalCode([&] { m.Tell(); }), err::kSeekFailed);
  faults_.ClearFaults();
  faults_.FailAlways(FaultOp::kLength, kDosGeneralFailure);
  EXPECT_EQ(FatalCode([&] { m.Length(); }), err::kSeekFailed);
}

TEST_F(MsgPTTest, PlainMessageFileIsReadDirectly) {
  test::PostOfficeSetup setup;
  Build(setup);
  dir_.WriteFile("msgvault", "0123456789");
  auto s = OpenedSession();
  MsgPT& m = *s->message_file();
  ASSERT_EQ(m.cipher().kind(), 0);
  char got[16] = {};
  m.Seek(3);
  EXPECT_EQ(m.Read(got, 16), 7u);
  EXPECT_STREQ(got, "3456789");
}

}  // namespace
}  // namespace po
