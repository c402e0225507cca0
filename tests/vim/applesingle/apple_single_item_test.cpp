// Macintosh file items on a composed message: an AppleSingle file put into
// a draft, refused files that leave no item, and a stored item read back
// as an AppleSingle file at any position, checked against the published
// layout and imported again.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/base/engine_profile.h"
#include "engine/flat/flat_api.h"
#include "platform/env.h"
#include "tests/messages/compose_fixture.h"
#include "tests/support/forwarding_env.h"
#include "tests/vim/applesingle/apple_single_files.h"
#include "vim/applesingle/apple_single_format.h"
#include "vim/applesingle/apple_single_image.h"
#include "vim/applesingle/apple_single_import.h"
#include "vim/item_sink.h"

namespace po::vim::test {
namespace {

using namespace apple_single;
using po::test::Object;
using po::test::Pattern;

constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kItemType = 0x20000007;

std::string Text(const std::array<std::uint8_t, kInfoRecordSize>& record) { return {record.begin(), record.end()}; }

// Runs its tests under the kVim engine profile. The initialiser saves the current profile before
// the constructor body replaces it, and the destructor puts it back, so tests that follow in the
// same process are not affected.
class AppleSingleItemTest : public po::test::ComposeTest {
 protected:
  AppleSingleItemTest() : profile_(CurrentEngineProfile()) { SetEngineProfile(EngineProfile::kVim); }
  ~AppleSingleItemTest() override { SetEngineProfile(profile_); }

  void SetUp() override {
    Start();
    items_ = Open(message_.get(), object_type::kItems);
  }

  // A file in the current directory, named relative to it.
  static std::string Put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
  }

  static std::string Stream(EngineObject* items, std::int32_t code) {
    ItemStream* stream = OpenItemStream(items, code, 1);
    if (stream == nullptr) return "<none>";
    std::string bytes;
    char chunk[333];
    while (const std::uint32_t got = ReadItemStream(stream, chunk, sizeof chunk)) bytes.append(chunk, got);
    CloseItemStream(stream);
    return bytes;
  }
  static std::string Title(EngineObject* items) {
    char title[128] = {};
    GetAttribute(items, kTitle, title, sizeof title);
    return title;
  }
  // The file is written under the same name each time, replacing the one before. That name is also
  // the title an item gets when neither the caller nor the file supplies one.
  VimStatus Import(const std::string& file, const char* title = "") {
    return ImportAppleSingleFile(nullptr, title, Put("mac.as", file).c_str(), items_.get());
  }

  EngineProfile profile_;
  Object items_;
};

// Finder information of 16 bytes is accepted here, though the layout checker asks for 32. It fills
// the first part of the record and leaves the extended part at its initial value. As the file has
// no icon entry, the default document icon is expected in the record.
TEST_F(AppleSingleItemTest, ADataForkAndFinderInformationGiveStreamsEightAndTheRecord) {
  const std::string data = Pattern(1700, 1);
  const std::string finder = Pattern(16, 2);
  ASSERT_EQ(Import(AppleSingleFileOf({{1, data}, {9, finder}})), 0u);
  ASSERT_EQ(CountEntries(items_.get()), 1u);
  std::uint16_t type = 0;
  ASSERT_EQ(GetAttribute(items_.get(), kItemType, &type, sizeof type), 0);
  EXPECT_EQ(type, 3) << "a file item";
  EXPECT_EQ(Title(items_.get()), "mac.as") << "without a title or real name, the path";
  EXPECT_EQ(Stream(items_.get(), kDataForkStream), data);
  EXPECT_EQ(Stream(items_.get(), kResourceForkStream), "<none>");
  MacInfoRecord expected;
  expected.icon = DefaultDocumentIcon();
  std::copy(finder.begin(), finder.end(), expected.finder_info.begin());
  EXPECT_EQ(Stream(items_.get(), kMacInfoStream), Text(EncodeInfoRecord(expected)));
}

// Refuses to open the AppleSingle files for anything but reading.
class ReadOnlyFilesEnv : public po::test::ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  // The low two bits of a DOS open mode hold the access wanted, 0 being read-only. The test on the
  // name's ending leaves other files, such as those of the post office, open to writing.
  DosError Open(const std::string& name, std::uint16_t mode, FileHandle* out) override {
    if (name.ends_with(".as") && (mode & 3) != 0) return kDosAccessDenied;
    return ForwardingEnv::Open(name, mode, out);
  }
};

// Guards against writing in two ways. The file mode alone would not stop a process running as
// root, so the environment refuses a writing open as well. The scope object is declared after env
// and is therefore destroyed before it.
TEST_F(AppleSingleItemTest, TheFileIsOnlyRead) {
  const std::string path = Put("readonly.as", AppleSingleFileOf({{1, "data"}, {9, Pattern(16, 1)}}));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ReadOnlyFilesEnv env(CurrentEnv());
  ScopedEnv scoped(&env);
  EXPECT_EQ(ImportAppleSingleFile(nullptr, "Kept", path.c_str(), items_.get()), 0u) << "the file is only read";
  EXPECT_EQ(Stream(items_.get(), kDataForkStream), "data");
}

// Shows the order of choice for a title: the caller's, then the real name in entry 3, then the
// path. The second import adds an item beside the first, and reading the title afterwards finds
// the new item, so an import leaves its own item current.
TEST_F(AppleSingleItemTest, TheRealNameTitlesAnUntitledItem) {
  ASSERT_EQ(Import(AppleSingleFileOf({{3, "Budget 1993"}, {1, "d"}, {9, Pattern(16, 1)}})), 0u);
  EXPECT_EQ(Title(items_.get()), "Budget 1993");
  ASSERT_EQ(Import(AppleSingleFileOf({{3, "Budget 1993"}, {1, "d"}, {9, Pattern(16, 1)}}), "Given"), 0u);
  EXPECT_EQ(Title(items_.get()), "Given");
  EXPECT_EQ(CountEntries(items_.get()), 2u);
}

TEST_F(AppleSingleItemTest, RefusedFilesLeaveNoItem) {
  // The cases share one message whose count must stay 0 after each of them, so a failing import
  // may leave no half-made entry behind for the next. Most answer 1; a file too short for its
  // header answers 24, and a resource fork without Finder information also carries engine code -4.
  struct Case {
    const char* what;
    std::string file;
    VimStatus status;
  };
  // One byte other than zero among the sixteen is enough for a refusal; the rest of that file is
  // well formed.
  std::string nonzero_filler(16, '\0');
  nonzero_filler[3] = 'x';
  const Case cases[] = {
      {"a data fork offset past the end", AppleSingleFileOf({{1, "data", 9000}, {9, Pattern(16, 1)}}), 1},
      {"not AppleSingle", "plain text, not a Macintosh file", 1},
      {"a non-zero filler", AppleSingleFileOf({{1, "data"}, {9, Pattern(16, 1)}}, 0x00020000, nonzero_filler), 1},
      {"under 26 bytes", std::string("\0\x05\x16\0\0\x02\0\0", 8), 24},
      {"an icon of the wrong size", AppleSingleFileOf({{1, "data"}, {5, "icon"}, {9, Pattern(16, 1)}}), 1},
      {"a resource fork without Finder information", AppleSingleFileOf({{2, "rsrc"}, {1, "data"}}),
       MakeVimStatus(status::kFailure, -4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Import(c.file), c.status) << c.what;
    EXPECT_EQ(CountEntries(items_.get()), 0u) << c.what;
  }
  EXPECT_EQ(ImportAppleSingleFile(nullptr, "", "missing.as", items_.get()), MakeVimStatus(status::kOpenFailure));
  // A path of 79 characters. No such file exists either, yet the answer differs from the open
  // failure of the missing file above, so the length is judged before an open is reported.
  const std::string long_path = std::string(76, 'p') + ".as";
  EXPECT_EQ(ImportAppleSingleFile(nullptr, "", long_path.c_str(), items_.get()), MakeVimStatus(status::kBadArgument));
  EXPECT_EQ(CountEntries(items_.get()), 0u);

  // A data fork alone is accepted, and no information record is made up for it. It is the resource
  // fork that needs Finder information.
  ASSERT_EQ(Import(AppleSingleFileOf({{1, "only data"}})), 0u) << "without Finder information or a resource fork";
  EXPECT_EQ(Stream(items_.get(), kDataForkStream), "only data");
  EXPECT_EQ(Stream(items_.get(), kMacInfoStream), "<none>");
}

// From position 100 a file of 600 bytes has 500 left, so asking for 501 must fail as a whole
// rather than store a shortened fork. The second copy goes to the same item and must give exactly
// those 500 bytes, with nothing kept from the failed attempt.
TEST_F(AppleSingleItemTest, AForkThatCannotBeReadWholeIsNotStored) {
  ASSERT_EQ(AddNamedEntry(items_.get(), "Short"), 0);
  VimBufferDesc range{};
  range.file_name = "short.bin";
  Put("short.bin", Pattern(600, 3));
  range.position = 100;
  range.size = 501;
  EXPECT_EQ(CopyToContentStream(nullptr, range, kDataForkStream, items_.get()), MakeVimStatus(status::kFailure));
  range.size = 500;
  EXPECT_EQ(CopyToContentStream(nullptr, range, kDataForkStream, items_.get()), 0u);
  EXPECT_EQ(Stream(items_.get(), kDataForkStream), Pattern(600, 3).substr(100));
}

class StoredMacintoshItemTest : public AppleSingleItemTest {
 protected:
  // Imports a file with six entries, stores the message and opens it again from its record, so the
  // images under test read stored data and not the draft. The entries go in as 3, 9, 8, 5, 1, 2,
  // which differs from the order expected on output; a reader that merely repeated its input would
  // be noticed.
  void SetUp() override {
    AppleSingleItemTest::SetUp();
    // In order: created, modified, backed up and last accessed. 0x80000000 is the format's mark
    // for an unknown date.
    dates_ = Be32(86400) + Be32(0x12345678) + Be32(0x80000000) + Be32(0x7FFFFFFF);
    original_ = AppleSingleFileOf({{3, "Budget"},
                                   {9, Pattern(32, 4)},
                                   {8, dates_},
                                   {5, Pattern(256, 5)},
                                   {1, Pattern(1000, 6)},
                                   {2, Pattern(300, 7)}});
    ASSERT_EQ(Import(original_), 0u);
    ASSERT_EQ(Store().error, 0);
    stored_ = std::make_unique<po::test::RecordMessage>(session(), record().slot(), record().expected_sequence());
    stored_items_ = Open(stored_.get(), object_type::kItems);
    stored_items_->SetCurrent(FirstEntry(stored_items_.get()));
  }

  // Offers room for ten bytes more than the image says it has. An image that delivered more than
  // Size() would then show up in the length of the result, which is cut to the count delivered.
  std::string WholeRead(AppleSingleImage& image) {
    std::string bytes(image.Size() + 10, '\0');
    std::uint32_t delivered = 0;
    EXPECT_EQ(image.ReadAt(0, reinterpret_cast<std::uint8_t*>(bytes.data()), image.Size() + 10, &delivered), 0u);
    bytes.resize(delivered);
    return bytes;
  }

  std::string dates_;
  std::string original_;
  // Declared before stored_items_, so that the message is destroyed after the items opened from
  // it.
  std::unique_ptr<po::test::RecordMessage> stored_;
  Object stored_items_;
};

TEST_F(StoredMacintoshItemTest, ReadsAsAVersionTwoFileOfHeaderResourceForkAndDataFork) {
  AppleSingleImage image(stored_items_.get());
  ASSERT_TRUE(image.has_header());
  // Header, six descriptors, then name, icon, dates and Finder information: 26 + 72 + 6 + 256 + 16
  // + 32 = 408. The forks follow, resource fork first, which makes the file 1708 bytes long.
  const std::uint32_t header = 26 + 6 * 12 + 6 + 256 + 16 + 32;
  EXPECT_EQ(image.header().size(), header);
  EXPECT_EQ(image.Size(), header + 300 + 1000);
  const std::string file = WholeRead(image);
  ASSERT_EQ(file.size(), image.Size());
  EXPECT_EQ(file.substr(header, 300), Pattern(300, 7));
  EXPECT_EQ(file.substr(header + 300), Pattern(1000, 6));

  const CheckedFile checked = CheckAppleSingleLayout(file);
  EXPECT_EQ(checked.problems, std::vector<std::string>{});
  EXPECT_EQ(checked.order, (std::vector<std::uint32_t>{3, 5, 8, 9, 2, 1}));
  EXPECT_EQ(checked.entries.at(3), "Budget");
  EXPECT_EQ(checked.entries.at(5), Pattern(256, 5));
  // The stored item keeps no access date, so the 0x7FFFFFFF that was imported comes back as the
  // unknown mark.
  EXPECT_EQ(checked.entries.at(8), dates_.substr(0, 12) + Be32(0x80000000)) << "the access date is unknown";
  EXPECT_EQ(checked.entries.at(9), Pattern(32, 4));
  EXPECT_EQ(checked.entries.at(2), Pattern(300, 7));
  EXPECT_EQ(checked.entries.at(1), Pattern(1000, 6));
}

TEST_F(StoredMacintoshItemTest, ReadsAtAnyPositionAndSizeMatchOneWholeRead) {
  AppleSingleImage image(stored_items_.get());
  const std::string whole = WholeRead(image);
  const std::uint32_t h = static_cast<std::uint32_t>(image.header().size());
  // The positions sit on both sides of the borders between header, resource fork and data fork.
  // With h = 408, a read of 7 bytes at 407 takes one byte from the header and six from the
  // resource fork. At Size() nothing is delivered and the status is still 0, matching substr,
  // which gives an empty string there.
  for (std::uint32_t position : {0u, 1u, 25u, h - 1, h, h + 299, h + 300, h + 301, image.Size() - 1, image.Size()}) {
    for (std::uint32_t size : {1u, 7u, 100u, 512u, 5000u}) {
      std::string piece(size, '\0');
      std::uint32_t delivered = 0;
      ASSERT_EQ(image.ReadAt(position, reinterpret_cast<std::uint8_t*>(piece.data()), size, &delivered), 0u);
      piece.resize(delivered);
      EXPECT_EQ(piece, whole.substr(position, size)) << position << " " << size;
    }
  }
  // Through a sink, in 100-byte pieces of one descriptor.
  std::string pieces;
  char buffer[100];
  VimBufferDesc desc{};
  // The call replaces desc.size with the number of bytes delivered and moves desc.position on, so
  // the size must be set afresh each round while the position is left alone. The 1708 bytes take
  // 17 full pieces, one of 8 and an empty one that ends the loop; the guard stops a position that
  // fails to advance from looping forever.
  for (int guard = 0; guard < 100; ++guard) {
    desc.buffer = buffer;
    desc.size = sizeof buffer;
    ItemSink sink(nullptr, desc, 0, false);
    ASSERT_EQ(ReadAppleSingle(desc, sink, image), 0u);
    if (desc.size == 0) break;
    pieces.append(buffer, desc.size);
  }
  EXPECT_EQ(pieces, whole);
  EXPECT_EQ(desc.position, whole.size());
}

TEST_F(StoredMacintoshItemTest, ImportingTheOutputGivesTheItemBack) {
  std::string output;
  {
    AppleSingleImage image(stored_items_.get());
    output = WholeRead(image);
  }
  po::test::RecordMessage another(session());
  Object items = Open(&another, object_type::kItems);
  ASSERT_EQ(ImportAppleSingleFile(nullptr, "", Put("back.as", output).c_str(), items.get()), 0u);
  EXPECT_EQ(Title(items.get()), "Budget");
  EXPECT_EQ(Stream(items.get(), kDataForkStream), Pattern(1000, 6));
  EXPECT_EQ(Stream(items.get(), kResourceForkStream), Pattern(300, 7));
  // The two records are compared first, and then the new one with a record built by hand, so that
  // an error made the same way in both imports cannot pass.
  EXPECT_EQ(Stream(items.get(), kMacInfoStream), Stream(stored_items_.get(), kMacInfoStream));
  MacInfoRecord expected;
  const std::string icon = Pattern(256, 5);
  const std::string finder = Pattern(32, 4);
  std::copy(icon.begin(), icon.end(), expected.icon.begin());
  std::copy(finder.begin(), finder.begin() + 16, expected.finder_info.begin());
  std::copy(finder.begin() + 16, finder.end(), expected.extended_finder_info.begin());
  // Dates in the record are those of the file moved by kEpochShift. The unknown backup date is not
  // moved but becomes 0.
  expected.created = 86400 + kEpochShift;
  expected.modified = 0x12345678 + kEpochShift;
  expected.backed_up = 0;
  EXPECT_EQ(Stream(items.get(), kMacInfoStream), Text(EncodeInfoRecord(expected)));
}

// The item does hold a data fork, but without an information record no header can be built, and
// the whole read is refused. Both ways in, directly and through a sink, must give the same status.
TEST_F(AppleSingleItemTest, AnItemWithoutMacintoshDataHasNoHeader) {
  ASSERT_EQ(Import(AppleSingleFileOf({{1, "only data"}})), 0u);
  AppleSingleImage image(items_.get());
  EXPECT_FALSE(image.has_header());
  std::uint8_t byte = 0;
  std::uint32_t delivered = 0;
  EXPECT_EQ(image.ReadAt(0, &byte, 1, &delivered), MakeVimStatus(status::kOutOfMemory));
  VimBufferDesc desc{};
  desc.buffer = &byte;
  desc.size = 1;
  ItemSink sink(nullptr, desc, 0, false);
  EXPECT_EQ(ReadAppleSingle(desc, sink, image), MakeVimStatus(status::kOutOfMemory));
}

}  // namespace
}  // namespace po::vim::test
