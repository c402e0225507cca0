// The item content streams, each case over memory and over a file: blocks,
// lines, wrapped lines, characters by position, and the sink.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/engine_profile.h"
#include "platform/env.h"
#include "tests/support/forwarding_env.h"
#include "tests/support/temp_dir.h"
#include "vim/charset.h"
#include "vim/item_sink.h"
#include "vim/stream_sources.h"

namespace po::vim {
namespace {

enum class Where { kMemory, kFile };

std::string Name(Where where) { return where == Where::kMemory ? "memory" : "file"; }

// Content for a source: the bytes in a buffer of their own or in a file.
class Content {
 public:
  // The descriptor only points into bytes_ or path_, so a Content must outlive the sources made
  // from it and must not be copied. Just one of buffer and file_name is set; the other stays null.
  Content(const test::TempDir& dir, Where where, const std::string& bytes) : bytes_(bytes.begin(), bytes.end()) {
    if (where == Where::kMemory) {
      desc_.buffer = bytes_.data();
      desc_.size = static_cast<std::uint32_t>(bytes_.size());
    } else {
      path_ = dir.File("content.txt");
      dir.WriteFile("content.txt", bytes);
      // The descriptor's size stays 0 here, so a source has to find the length from the file
      // itself.
      desc_.file_name = path_.c_str();
    }
  }
  const VimBufferDesc& desc() const { return desc_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::string path_;
  VimBufferDesc desc_{};
};

// The VIM layer runs the engine with its longest file names.
class StreamTest : public ::testing::Test {
 protected:
  // The profile is shared by the whole process. The initialiser saves the old one before the body
  // changes it, and the destructor puts it back for later tests.
  StreamTest() : profile_(CurrentEngineProfile()) { SetEngineProfile(EngineProfile::kVim); }
  ~StreamTest() override { SetEngineProfile(profile_); }

  template <typename Source>
  std::vector<std::string> Lines(Where where, const std::string& bytes) {
    Content content(dir_, where, bytes);
    Source source(nullptr, content.desc());
    EXPECT_EQ(source.status(), 0u);
    std::vector<std::string> lines;
    // The limit of 20 ends the loop for a source that never uses up its content; the longest case
    // here has three lines.
    while (source.remaining() > 0 && source.status() == 0 && lines.size() < 20) {
      std::uint32_t n = source.Read();
      // Built from pointer and length, because a line may hold zero bytes, as in the case of "a",
      // 0, "b".
      lines.emplace_back(reinterpret_cast<const char*>(source.data()), n);
    }
    EXPECT_EQ(source.status(), 0u);
    return lines;
  }

  test::TempDir dir_;
  EngineProfile profile_;
};

const Where kBoth[] = {Where::kMemory, Where::kFile};

TEST_F(StreamTest, LineSourceCutsLinesAtLineEndsAndAt81Characters) {
  const std::string x81(81, 'x');
  const std::string x80(80, 'x');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Without a line end, 200 bytes come as 81, 81 and 38. CR, LF and CR LF each count as one line
  // end and are left out of the line. Two in a row give an empty line between them, but one at the
  // very end of the content adds no empty line after it.
  const std::vector<Case> cases = {
      {std::string(200, 'y'), {std::string(81, 'y'), std::string(81, 'y'), std::string(38, 'y')}},
      {"ab\r\ncd", {"ab", "cd"}},
      {"ab\rcd", {"ab", "cd"}},
      {"ab\ncd", {"ab", "cd"}},
      {"ab\r\n\r\ncd", {"ab", "", "cd"}},
      {std::string("a\0b\ncd", 6), {std::string("a\0b", 3), "cd"}},
      // A CR as the last byte of a block still pairs with the LF after it.
      {x80 + "\r\ncd", {x80, "cd"}},
      {x80 + "\rcd", {x80, "cd"}},
      // A line of exactly 81 characters and its line end is one line.
      {x81 + "\r\ncd", {x81, "cd"}},
      {x81 + "\ncd", {x81, "cd"}},
      {x81 + "\rcd", {x81, "cd"}},
      {x81 + "\r\n", {x81}},
      {x81 + "\r", {x81}},
      {x81, {x81}},
  };
  for (Where where : kBoth) {
    for (const Case& c : cases) {
      // The label gives the size and not the text, since several cases differ only in length or
      // hold zero bytes.
      EXPECT_EQ(Lines<LineSource>(where, c.bytes), c.lines) << Name(where) << " " << c.bytes.size();
    }
  }
}

TEST_F(StreamTest, WrapSourceBreaksLongStretchesBeforeTheirLastBlank) {
  std::string words;
  while (words.size() < 100) words += "abcd ";
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // The blank at the break is dropped and the next line starts after it. The words fill 100 bytes
  // with blanks at 4, 9 and so on; the break falls at 79, and the second line is the 20 bytes from
  // 80 on. In "ab  " the break is at position 3, so the blank at 2 stays. A stretch with no usable
  // blank is cut at 80, yet 81 characters followed by a line end stay whole.
  const std::vector<Case> cases = {
      // The last blank within the first 81 bytes is at 79.
      {words, {words.substr(0, 79), words.substr(80)}},
      // Without a blank: 80 characters at a time.
      {std::string(200, 'x'), {std::string(80, 'x'), std::string(80, 'x'), std::string(40, 'x')}},
      // A blank only at the very start does not count.
      {" " + std::string(199, 'x'), {" " + std::string(79, 'x'), std::string(80, 'x'), std::string(40, 'x')}},
      // Blanks before the break stay in the line.
      {"ab  " + std::string(100, 'x'), {"ab ", std::string(80, 'x'), std::string(20, 'x')}},
      {"ab\r\ncd", {"ab", "cd"}},
      {std::string(81, 'x') + "\r\ncd", {std::string(81, 'x'), "cd"}},
  };
  for (Where where : kBoth) {
    for (const Case& c : cases) {
      EXPECT_EQ(Lines<WrapSource>(where, c.bytes), c.lines) << Name(where) << " " << c.bytes.substr(0, 8);
    }
  }
}

TEST_F(StreamTest, BlockSourceHandsOutFileBlocksOf512AndMemoryAtMost65535AtATime) {
  {
    // 1200 bytes are two blocks of 512 and one of 176. A read at the end gives 0 and is no
    // failure, so the status stays 0.
    Content content(dir_, Where::kFile, std::string(1200, 'f'));
    BlockSource source(nullptr, content.desc());
    EXPECT_EQ(source.ReadBlock(), 512u);
    EXPECT_EQ(source.ReadBlock(), 512u);
    EXPECT_EQ(source.ReadBlock(), 176u);
    EXPECT_EQ(source.ReadBlock(), 0u);
    EXPECT_EQ(source.status(), 0u);
  }
  {
    // Memory is handed out in place: data() points into the caller's buffer, which must outlive
    // the source. 100000 bytes come as 65535, the largest 16-bit count, and the remaining 34465.
    std::vector<std::uint8_t> big(100000, 'm');
    VimBufferDesc desc{};
    desc.buffer = big.data();
    desc.size = static_cast<std::uint32_t>(big.size());
    BlockSource source(nullptr, desc);
    EXPECT_EQ(source.ReadBlock(), 65535u);
    EXPECT_EQ(source.data(), big.data());
    EXPECT_EQ(source.ReadBlock(), 34465u);
    EXPECT_EQ(source.data(), big.data() + 65535);
    EXPECT_EQ(source.ReadBlock(), 0u);
  }
}

TEST_F(StreamTest, AFileSourceStartsAtTheDescriptorsPositionAndAShortReadIsStatus1) {
  Content content(dir_, Where::kFile, std::string(500, 'a') + std::string(100, 'b'));
  VimBufferDesc desc = content.desc();
  // Only 100 of the 600 bytes lie past position 500, but the source still counts on 600. A full
  // block of 512 would be due, so getting 100 is a short read.
  desc.position = 500;
  BlockSource source(nullptr, desc);
  ASSERT_EQ(source.status(), 0u);
  // What remains is the file's length, so reading past its end is short.
  EXPECT_EQ(source.ReadBlock(), 100u);
  // The bytes that did arrive are handed out although the status is already a failure, so a caller
  // has to look at both the count and the status.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.data()), 100), std::string(100, 'b'));
  EXPECT_EQ(source.status(), MakeVimStatus(status::kFailure));
  EXPECT_EQ(source.ReadBlock(), 0u);
}

TEST_F(StreamTest, CharAtAnswersEveryPositionAndZeroAtTheEnd) {
  // 1030 bytes make two blocks of 512 and six bytes more. The marks stand at both ends of the
  // content and on either side of the first block boundary.
  std::string bytes(1030, '.');
  bytes[0] = 'A';
  bytes[511] = 'B';
  bytes[512] = 'C';
  bytes[1029] = 'D';
  for (Where where : kBoth) {
    Content content(dir_, where, bytes);
    RtfSource source(nullptr, content.desc());
    EXPECT_EQ(source.content_size(), 1030u);
    EXPECT_EQ(source.CharAt(511), 'B') << Name(where);
    EXPECT_EQ(source.CharAt(512), 'C') << Name(where);
    // Going back to position 0 after 512 makes a file source fetch a block it has already left.
    EXPECT_EQ(source.CharAt(0), 'A') << Name(where);
    EXPECT_EQ(source.CharAt(1029), 'D') << Name(where);
    EXPECT_EQ(source.CharAt(1030), 0) << Name(where);
    // Adding 1 to the largest 32-bit position would wrap to 0, so this catches an end check that
    // does so. Asking past the end is no error either.
    EXPECT_EQ(source.CharAt(0xFFFFFFFFu), 0) << Name(where);
    EXPECT_EQ(source.status(), 0u) << Name(where);
  }
  for (Where where : kBoth) {
    // Here the content ends inside the first block, so the end must come from the content's length
    // and not from the block's.
    Content ten(dir_, where, "0123456789");
    RtfSource source(nullptr, ten.desc());
    EXPECT_EQ(source.CharAt(9), '9') << Name(where);
    EXPECT_EQ(source.CharAt(10), 0) << Name(where);
  }
}

TEST_F(StreamTest, AFileThatCannotBeUsedGivesAStatus) {
  VimBufferDesc desc{};
  std::string missing = dir_.File("missing.txt");
  desc.file_name = missing.c_str();
  EXPECT_EQ(BlockSource(nullptr, desc).status(), MakeVimStatus(status::kOpenFailure));
  // Without the create flag a sink does not make the missing file, and so fails just as a source
  // does.
  EXPECT_EQ(ItemSink(nullptr, desc, 10, false).status(), MakeVimStatus(status::kOpenFailure));
  // FileLength has no status to give, and a file it cannot open counts as 0 bytes, the same as an
  // empty one.
  EXPECT_EQ(FileLength(nullptr, missing.c_str()), 0u);

  // One character over the longest name. kBadArgument in place of kOpenFailure shows that the
  // length itself was refused.
  std::string long_name = "/tmp/" + std::string(74, 'n');  // 79 characters
  desc.file_name = long_name.c_str();
  EXPECT_EQ(LineSource(nullptr, desc).status(), MakeVimStatus(status::kBadArgument));
  EXPECT_EQ(ItemSink(nullptr, desc, 10, true).status(), MakeVimStatus(status::kBadArgument));
  EXPECT_EQ(FileLength(nullptr, long_name.c_str()), 0u);

  // The descriptor now names neither a buffer nor a file.
  desc.file_name = nullptr;
  EXPECT_EQ(BlockSource(nullptr, desc).status(), MakeVimStatus(status::kBadArgument));

  // 78 characters are still a name (where the temporary directory leaves
  // room for one).
  if (dir_.path().size() > 70) return;
  // The extra 1 is for the slash between directory and leaf. With at most 70 characters of
  // directory the leaf has at least 7.
  std::string leaf(78 - dir_.path().size() - 1, 'k');
  dir_.WriteFile(leaf, "abc");
  std::string longest = dir_.File(leaf);
  ASSERT_EQ(longest.size(), 78u);
  desc.file_name = longest.c_str();
  EXPECT_EQ(BlockSource(nullptr, desc).status(), 0u);
  EXPECT_EQ(FileLength(nullptr, longest.c_str()), 3u);
}

// Refuses every open that asks to write, as DOS does for a read-only file
// (a test run as root could otherwise open one anyway).
class ReadOnlyFilesEnv : public test::ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  DosError Open(const std::string& name, std::uint16_t mode, FileHandle* out) override {
    // The low two bits of a DOS open mode give the access: 0 reads, 1 writes and 2 does both, so a
    // value other than 0 asks to write.
    if ((mode & 3) != 0) return kDosAccessDenied;
    return ForwardingEnv::Open(name, mode, out);
  }
};

TEST_F(StreamTest, SourcesReadReadOnlyFiles) {
  Content content(dir_, Where::kFile, "ab\r\ncd");
  chmod(dir_.File("content.txt").c_str(), 0444);
  ReadOnlyFilesEnv env(CurrentEnv());
  // Declared after env so that it goes out of scope first and the environment in use is never a
  // destroyed one.
  ScopedEnv scoped(&env);
  EXPECT_EQ(FileLength(nullptr, content.desc().file_name), 6u);
  LineSource source(nullptr, content.desc());
  ASSERT_EQ(source.status(), 0u);
  EXPECT_EQ(source.ReadLine(), 2u);
  RtfSource rich(nullptr, content.desc());
  EXPECT_EQ(rich.CharAt(5), 'd');
  // Only a sink asks to write.
  EXPECT_EQ(ItemSink(nullptr, content.desc(), 10, false).status(), MakeVimStatus(status::kOpenFailure));
}

TEST_F(StreamTest, ASinkAppendsToAFile) {
  dir_.WriteFile("out.txt", "abc");
  std::string path = dir_.File("out.txt");
  VimBufferDesc desc{};
  desc.file_name = path.c_str();
  // The size is the room for new bytes, not the length of the file: the three already there do not
  // count against it.
  desc.size = 6;
  {
    ItemSink sink(nullptr, desc, 0, false);
    ASSERT_EQ(sink.status(), 0u);
    EXPECT_EQ(sink.Space(), 6u);
    // The caller fills data() first, and PutBlock then takes over as many bytes as it is told.
    // Four of six leave room for two, so the block of three below adds nothing to the file.
    std::memcpy(sink.data(), "defg", 4);
    EXPECT_EQ(sink.PutBlock(4, false), 4u);
    EXPECT_EQ(sink.Space(), 2u);
    // More than there is room for is refused whole.
    EXPECT_EQ(sink.PutBlock(3, false), 0u);
    EXPECT_EQ(sink.status(), MakeVimStatus(status::kFailure));
  }
  EXPECT_EQ(dir_.ReadFile("out.txt"), "abcdefg");
  {
    // With the create flag the file starts afresh; the size to use stands
    // in for a descriptor size of 0.
    desc.size = 0;
    ItemSink sink(nullptr, desc, 3, true);
    std::memcpy(sink.data(), "xyz", 3);
    EXPECT_EQ(sink.PutBlock(3, false), 3u);
  }
  EXPECT_EQ(dir_.ReadFile("out.txt"), "xyz");
}

TEST_F(StreamTest, AMemorySinkFillsTheCallersBufferAndTranslatesItThere) {
  // Both character sets belong to the whole library, so they are saved here and put back at the
  // end of the test.
  std::int32_t machine = MachineCharset();
  std::int32_t current = CurrentCharset();
  SetMachineCharset(kCharset437);
  SetCurrentCharset(kCharset850);
  // The descriptor gives a size of 5, so the sixth byte is a guard: 0x55 must still be there after
  // the refused write.
  std::uint8_t out[6] = {0, 0, 0, 0, 0, 0x55};
  VimBufferDesc desc{};
  desc.buffer = out;
  desc.size = 5;
  ItemSink sink(nullptr, desc, 0, false);
  sink.data()[0] = 0x9B;  // the engine's cent sign
  sink.data()[1] = 'a';
  // The flag asks for translation from code page 437 to 850, done in the caller's own buffer: 0x9B
  // becomes 0xBD, while 'a' is the same in both. data() then moves on by two, which leaves room
  // for three.
  EXPECT_EQ(sink.PutBlock(2, true), 2u);
  EXPECT_EQ(out[0], 0xBD);
  EXPECT_EQ(out[1], 'a');
  EXPECT_EQ(sink.data(), out + 2);
  EXPECT_EQ(sink.PutBlock(4, false), 0u);  // past the buffer's end
  EXPECT_EQ(out[5], 0x55);
  EXPECT_EQ(sink.status(), MakeVimStatus(status::kFailure));
  SetMachineCharset(machine);
  SetCurrentCharset(current);
}

TEST_F(StreamTest, RetargetingTakesMemoryAlwaysAndAFileOnlyForAFileSink) {
  std::uint8_t buffer[4] = {};
  VimBufferDesc memory{};
  memory.buffer = buffer;
  memory.size = 4;
  dir_.WriteFile("out.txt", "");
  std::string path = dir_.File("out.txt");
  VimBufferDesc file{};
  file.file_name = path.c_str();
  file.size = 3;

  ItemSink memory_sink(nullptr, memory, 0, false);
  // A sink that began on memory cannot be turned to a file, and the attempt shows in its status.
  memory_sink.RetargetSink(file);
  EXPECT_EQ(memory_sink.status(), MakeVimStatus(status::kFailure));

  ItemSink file_sink(nullptr, file, 0, false);
  VimBufferDesc empty_file = file;
  // RetargetSink has no second size to fall back on as the constructor does, so a file descriptor
  // of size 0 is refused.
  empty_file.size = 0;
  ItemSink refused(nullptr, file, 0, false);
  refused.RetargetSink(empty_file);
  EXPECT_EQ(refused.status(), MakeVimStatus(status::kFailure));

  std::memcpy(file_sink.data(), "ab", 2);
  EXPECT_EQ(file_sink.PutBlock(2, false), 2u);
  // One byte of room was left. Retargeting renews it to the descriptor's 3, and writing goes on
  // behind "ab", so the file ends as "abcd".
  file_sink.RetargetSink(file);
  EXPECT_EQ(file_sink.remaining(), 3u);
  std::memcpy(file_sink.data(), "cd", 2);
  EXPECT_EQ(file_sink.PutBlock(2, false), 2u);
  // From here on blocks go to the buffer: the 'z' lands there and the file gets nothing more.
  file_sink.RetargetSink(memory);
  ASSERT_EQ(file_sink.status(), 0u);
  EXPECT_FALSE(file_sink.file_mode());
  file_sink.data()[0] = 'z';
  EXPECT_EQ(file_sink.PutBlock(1, false), 1u);
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_EQ(dir_.ReadFile("out.txt"), "abcd");
}

TEST(FindFirstOf, SkipsZeroBytesAndAnswersTheFirstOfTheSet) {
  // The last argument is the number of bytes to search, and the zero at index 1 does not end the
  // search. With a count of 2 the LF at index 2 is out of reach. The order within the set does not
  // matter: the LF is found before the CR because it stands earlier in the bytes.
  const std::uint8_t bytes[] = {'a', 0, '\n', 'b', '\r'};
  EXPECT_EQ(FindFirstOf(bytes, "\r\n", 5), bytes + 2);
  EXPECT_EQ(FindFirstOf(bytes, "\r", 5), bytes + 4);
  EXPECT_EQ(FindFirstOf(bytes, "\r\n", 2), nullptr);
  EXPECT_EQ(FindFirstOf(bytes, "x", 5), nullptr);
}

}  // namespace
}  // namespace po::vim
