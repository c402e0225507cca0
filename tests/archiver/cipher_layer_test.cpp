// The cipher layer's bindings and its shared read block: which reads go to
// the disk, what a handle without a binding or with a damaged key block
// reads, and the key hierarchy's order.
#include <gtest/gtest.h>

#include <vector>

#include "archiver/cipher/cipher_layer.h"
#include "archiver/cipher/root_key_loader.h"
#include "archiver/files/dos_calls.h"
#include "tests/archiver/files_test_fixture.h"
#include "tests/support/scoped_variable.h"

namespace po::archiver {
namespace {

// pattern_ is the reference for the tests here: MessageFile fills it and writes the same bytes
// through the cipher layer, ReadAt fetches a range back, and Expected cuts that range from
// pattern_. Expected therefore means something only after MessageFile has run in the same test.
class CipherLayerTest : public test::ArchiverTest {
 protected:
  void SetUp() override { Build(2); }

  // msgvault bound to its context, with `blocks` blocks of a known pattern.
  FileHandle MessageFile(int blocks) {
    // This must come before MessageFileCipher: the key of msgvault is derived from the context
    // that opening dirvault binds.
    OpenDirvault(dirvault_);
    const FileHandle handle = DosOpen(Path("msgvault"), kModeReadWrite);
    EXPECT_NE(handle, kNoHandle);
    MessageFileCipher(handle);
    pattern_.resize(static_cast<std::size_t>(blocks) * 512);
    // 251 does not divide 512, so neighbouring blocks differ: block 1 starts with 512 % 251 = 10,
    // not 0. A read served from the wrong block therefore shows up as wrong bytes.
    for (std::size_t i = 0; i < pattern_.size(); ++i) pattern_[i] = static_cast<std::uint8_t>(i % 251);
    // WriteDbFile takes a buffer it may change, so it gets a copy and pattern_ stays the plain
    // reference.
    std::vector<std::uint8_t> copy = pattern_;
    DosSeek(handle, 0);
    EXPECT_EQ(WriteDbFile(handle, static_cast<std::uint32_t>(copy.size()), copy.data()), copy.size());
    return handle;
  }

  // Reads exactly `n` bytes and checks that the file position ends at `at + n`. That must hold
  // even when the bytes come from the shared block and the disk is not touched. The range has to
  // lie inside the file, since a short count fails here.
  std::vector<std::uint8_t> ReadAt(FileHandle handle, std::uint32_t at, std::uint32_t n) {
    std::vector<std::uint8_t> out(n);
    DosSeek(handle, at);
    EXPECT_EQ(ReadDbFile(handle, n, out.data()), n);
    EXPECT_EQ(DosTell(handle), at + n);
    return out;
  }

  // The range must lie inside pattern_; the iterators are not checked.
  std::vector<std::uint8_t> Expected(std::uint32_t at, std::uint32_t n) {
    return std::vector<std::uint8_t>(pattern_.begin() + at, pattern_.begin() + at + n);
  }

  DbFileObject dirvault_;
  std::vector<std::uint8_t> pattern_;
};

TEST_F(CipherLayerTest, PartialReadsInOneBlockReadTheDiskOnceUntilAWriteOrALock) {
  const FileHandle handle = MessageFile(4);
  // Setting up the file may read as well, so the counts below are relative to this one.
  int disk_reads = faults_.Calls(FaultOp::kRead);
  EXPECT_EQ(ReadAt(handle, 1000, 100), Expected(1000, 100));  // 24 bytes of block 1, 76 of block 2
  EXPECT_EQ(faults_.Calls(FaultOp::kRead), disk_reads + 2);
  disk_reads += 2;
  // Both ranges lie in block 2 (bytes 1024 to 1535), the last one loaded, so neither read adds to
  // the count. Going backwards from 1100 to 1030 makes no difference within the block.
  EXPECT_EQ(ReadAt(handle, 1100, 100), Expected(1100, 100));
  EXPECT_EQ(ReadAt(handle, 1030, 10), Expected(1030, 10));
  EXPECT_EQ(faults_.Calls(FaultOp::kRead), disk_reads);

  // This is block 3 with the content it already has, so the file still equals pattern_. The write
  // does not touch block 2, and still block 2 has to be fetched again afterwards.
  std::vector<std::uint8_t> block(pattern_.begin() + 1536, pattern_.begin() + 2048);
  DosSeek(handle, 1536);
  WriteDbFile(handle, 512, block.data());
  EXPECT_EQ(ReadAt(handle, 1100, 100), Expected(1100, 100));
  EXPECT_EQ(faults_.Calls(FaultOp::kRead), disk_reads + 1);

  // Another program may have changed the file before the lock was granted, so a block read earlier
  // must not be served under it. disk_reads was not raised after the write, so the + 2 below is
  // one read for the write and one for the lock.
  LockRegionWithRetry(handle, 1024);
  EXPECT_EQ(ReadAt(handle, 1100, 100), Expected(1100, 100));
  EXPECT_EQ(faults_.Calls(FaultOp::kRead), disk_reads + 2);
  UnlockRegion(handle, 1024);
  DosClose(handle);
}

TEST_F(CipherLayerTest, WholeBlocksAreReadStraightAndAShortFileEndsTheRead) {
  const FileHandle handle = MessageFile(3);
  // Bytes 512 to 1535 are blocks 1 and 2 exactly, with no partial block at either end.
  EXPECT_EQ(ReadAt(handle, 512, 1024), Expected(512, 1024));
  // Mixes both ways of reading: 412 bytes from the end of block 0, the whole of block 1, then 276
  // bytes from the start of block 2.
  EXPECT_EQ(ReadAt(handle, 100, 1200), Expected(100, 1200));
  std::vector<std::uint8_t> out(1000);
  DosSeek(handle, 1000);
  // The file has 3 * 512 = 1536 bytes, so 536 are left from 1000. ReadAt cannot be used here
  // because it insists on the full count.
  EXPECT_EQ(ReadDbFile(handle, 1000, out.data()), 536u);  // up to the file's end
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 536), Expected(1000, 536));
  DosClose(handle);
}

TEST_F(CipherLayerTest, AClosedHandlesNumberBroughtBackByAnOpenKeepsNothing) {
  const FileHandle handle = MessageFile(2);
  // Leaves block 0 in the shared read block, so that there is something a reused handle number
  // could wrongly find.
  ReadAt(handle, 10, 10);
  DosClose(handle);
  const FileHandle again = DosOpen(Path("msgvault"), kModeRead);
  ASSERT_EQ(again, handle);  // the system hands the number out again
  EXPECT_EQ(FindCipherContext(again), nullptr);
  std::vector<std::uint8_t> raw(10);
  DosSeek(again, 10);
  ASSERT_EQ(ReadDbFile(again, 10, raw.data()), 10u);
  // If the held block had outlived the close, this read would return the plain bytes 10 to 19 and
  // the two would be equal.
  EXPECT_NE(raw, Expected(10, 10));  // read as it lies on the disk
  DosClose(again);
}

TEST_F(CipherLayerTest, AHandleNeverBoundReadsAndWritesPlain) {
  const FileHandle handle = DosCreate(Path("plain.tmp"));
  ASSERT_NE(handle, kNoHandle);
  std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<std::uint8_t> copy = bytes;
  ASSERT_EQ(WriteDbFile(handle, 10, copy.data()), 10u);
  EXPECT_EQ(copy, bytes);
  DosClose(handle);
  // The stored bytes are compared directly, not through ReadDbFile; a layer that changed them on
  // writing and undid it on reading would otherwise pass.
  const std::string stored = dir_.ReadFile("plain.tmp");
  EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.end()), bytes);
}

TEST_F(CipherLayerTest, ADamagedKeyBlockLeavesTheFileReadPlain) {
  std::string bytes = dir_.ReadFile("dirvault");
  // Flips a single bit in the second 512-byte block; that is enough for the key block to be
  // refused.
  bytes[512 + 3] ^= 1;
  dir_.WriteFile("dirvault", bytes);
  InitDbFileObject(dirvault_);
  dirvault_.path = Path("dirvault");
  dirvault_.file_number = 0;
  // Page 0 read plain is noise: whatever it says, no crash and no write.
  const test::Ending ending = EndOf([&] { OpenDbFile(dirvault_, 0); });
  // The handle does get a context, but one of the plain kind, unlike a handle that was never
  // bound, which has none.
  ASSERT_NE(FindCipherContext(dirvault_.handle), nullptr);
  EXPECT_EQ(FindCipherContext(dirvault_.handle)->kind, kKindPlain);
  // What the noise in page 0 happens to say decides whether opening quits with code 1, so both
  // endings are accepted.
  EXPECT_TRUE(ending.code == -1 || ending.code == 1);
  EXPECT_EQ(dir_.ReadFile("dirvault"), bytes);
}

TEST_F(CipherLayerTest, AMailboxIsKeyedFromThePostOfficeFilesWorkingKey) {
  OpenDirvault(dirvault_);
  const CipherContext& office = *FindCipherContext(dirvault_.handle);
  EXPECT_EQ(office.kind, 2);
  const FileHandle handle = DosOpen(Path("msgvault"), kModeRead);
  MessageFileCipher(handle);
  const CipherContext& message = *FindCipherContext(handle);
  // The office's working key is turned back into a key record and derived once more. The mailbox
  // key is thus one step below the office's, and a change to either derivation shows here.
  const CipherContext expected = DeriveKeyArea(office.AsKeyRecord());
  EXPECT_EQ(message.area, expected.area);
  EXPECT_EQ(message.kind, kKindBlockAndKeystream);
  DosClose(handle);
}

TEST_F(CipherLayerTest, TheRootKeyLoaderFollowsTheToolsRules) {
  // A good record is 66 bytes: the kind, the key length 0x40 (64), then 64 key bytes. Each bad row
  // breaks one rule only: 65 or 67 bytes in total, kind 3, or a stated length of 0x20 in a file
  // that still has 66 bytes.
  struct Case {
    const char* what;
    std::string bytes;
    bool good;
  } cases[] = {
      {"a record of kind 2", std::string("\x02\x40", 2) + std::string(64, 'k'), true},
      {"too short", std::string("\x02\x40", 2) + std::string(63, 'k'), false},
      {"too long", std::string("\x02\x40", 2) + std::string(65, 'k'), false},
      {"an unknown kind", std::string("\x03\x40", 2) + std::string(64, 'k'), false},
      {"a wrong key length", std::string("\x01\x20", 2) + std::string(64, 'k'), false},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("root.key", c.bytes);
    po::test::ScopedVariable variable(kRootKeyVariable, Path("root.key"));
    const RootKeyResult result = ReadRootKeyRecord();
    EXPECT_EQ(result.record.has_value(), c.good) << c.what;
    if (!c.good) {
      EXPECT_EQ(result.error, "TWROOTKEY (" + Path("root.key") +
                                  "): the root key file is not a 66-byte key record (kind 0, 1 or 2, key length 64)");
    }
  }
  {
    po::test::ScopedVariable unset(kRootKeyVariable, std::nullopt);
    const test::Ending ending = EndOf([] { LoadRootKeyOrQuit(); });
    EXPECT_EQ(ending.code, 1);
    EXPECT_EQ(ending.text, "TWROOTKEY is not set: it must name the file that holds the root key record\n");
  }
  // DOS error 2 is "file not found": the variable is set, but the file it names was never written.
  po::test::ScopedVariable missing(kRootKeyVariable, Path("missing.key"));
  EXPECT_EQ(ReadRootKeyRecord().error,
            "TWROOTKEY (" + Path("missing.key") + "): the root key file cannot be read (DOS error 2)");
}

}  // namespace
}  // namespace po::archiver
