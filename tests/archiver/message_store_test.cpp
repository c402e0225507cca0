// SHELVER's access to the message store: records read whole with their
// checks, archive records walked, directory names found through the name
// index, folders found and made in title order; damaged records, buckets
// and chains end in a refusal or "database index out of range.", never in
// a crash, a hang or a read past a buffer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiver/archiver_state.h"
#include "archiver/cipher/cipher_primitives.h"
#include "archiver/directory_names.h"
#include "archiver/files/dos_calls.h"
#include "archiver/folders.h"
#include "archiver/message_records.h"
#include "archiver/storage/index_tables.h"
#include "archiver/storage/space_allocation.h"
#include "tests/archiver/files_test_fixture.h"
#include "tests/support/list_builder.h"
#include "tests/support/po_admin_builder.h"
#include "tests/support/temp_dir.h"

namespace po::archiver {
namespace {

// Builds records byte by byte, damages one property at a time, and checks what the readers make of
// them. RecordSpec describes a record, Record turns it into the stored bytes with the help of
// PutLong, PutWord and Fields, and RecordFileTest writes those bytes to a temporary file and opens
// it. DirectoryStoreTest instead builds a small post office, then overwrites single words or longs
// of its database files between LockDbFile and UnlockDbFile, and searches again once the lock is
// released. Both PutLong and PutWord store the low byte first and need the string to be long
// enough already.
void PutLong(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
void PutWord(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}

// Fields of `total` bytes: as many of 129 bytes (data 127) as fit, then one
// for the rest (at least 2).
std::string Fields(std::size_t total) {
  std::string fields;
  // A remainder of 130 is not split, because a full field would leave one byte, too few for a type
  // byte and a length byte. For 4,064 bytes the loop writes 31 fields (3,999 bytes) and the last
  // field takes the other 65.
  while (total - fields.size() >= 129 + 2 || total - fields.size() == 129) {
    fields += std::string(1, '\x03') + std::string(1, '\x7F') + std::string(127, 'n');
  }
  const std::size_t rest = total - fields.size();
  if (rest >= 2) fields += std::string(1, '\x01') + std::string(1, static_cast<char>(rest - 2)) + std::string(rest - 2, 'a');
  return fields;
}

// The defaults describe a record the reader accepts by kind and reference count. The tests fill it
// by position, so the order of the members matters.
struct RecordSpec {
  std::uint16_t kind = 'M';
  std::int16_t references = 1;
  std::uint32_t sequence = 9;
  std::string leading;   // after the header
  std::string body;
  std::string trailing;
};

// The stored record; `total` and `trailing` change the header's lengths.
std::string Record(const RecordSpec& plan, std::int64_t total = -1, std::int64_t trailing = -1) {
  // The two overrides are signed and use -1 for "work it out", so that 0 can be stored as a real,
  // damaged length. They change only the header's numbers, never the bytes that follow. With 24
  // leading, 4 body and 10 trailing bytes the header says: header part 56, trailing offset 60,
  // total 70.
  std::string header(32, '\0');
  const std::uint32_t header_part = static_cast<std::uint32_t>(32 + plan.leading.size());
  const std::uint32_t trailing_offset = static_cast<std::uint32_t>(header_part + plan.body.size());
  PutLong(header, 0, total >= 0 ? static_cast<std::uint32_t>(total)
                                : static_cast<std::uint32_t>(trailing_offset + plan.trailing.size()));
  PutLong(header, 4, trailing >= 0 ? static_cast<std::uint32_t>(trailing) : trailing_offset);
  PutWord(header, 8, static_cast<std::uint16_t>(header_part));
  PutWord(header, 10, plan.kind);
  PutWord(header, 12, static_cast<std::uint16_t>(plan.references));
  PutLong(header, 14, plan.sequence);
  // Every unit goes to the file column-scrambled on its own, as both
  // engines write them.
  auto scrambled = [](std::string unit) {
    // Source and destination are the same buffer, the lambda's own copy, so the caller's spec
    // stays readable and can be used for further records.
    ScrambleBlock(reinterpret_cast<const std::uint8_t*>(unit.data()), reinterpret_cast<std::uint8_t*>(unit.data()),
                  unit.size());
    return unit;
  };
  // The body is the one part written as it stands. The header, leading and trailing parts are
  // scrambled separately, so joining them before scrambling would give different bytes.
  return scrambled(header) + scrambled(plan.leading) + plan.body + scrambled(plan.trailing);
}

class RecordFileTest : public ::testing::Test {
 protected:
  // Overwrites handle_ without closing the one before, so a test that opens several files must
  // close each itself.
  FileHandle Open(const std::string& bytes) {
    dir_.WriteFile("records", bytes);
    handle_ = DosOpen(dir_.File("records"), kModeRead);
    return handle_;
  }
  // Runs before dir_ is destroyed, so the file is closed before its directory object goes.
  ~RecordFileTest() override { DosClose(handle_); }

  po::test::TempDir dir_;
  FileHandle handle_ = kNoHandle;
  RecordBuffer buffer_{};
};

TEST_F(RecordFileTest, RecordReadsAndTheirChecks) {
  const RecordSpec full{'M', 1, 9, "", "BODY", Fields(4096 - 32)};
  RecordSpec too_long = full;
  too_long.trailing = Fields(4097 - 32);
  RecordSpec long_field{'M', 1, 9, Fields(40), "", ""};
  // The leading part becomes one field of exactly 130 bytes: type, length and 128 bytes of data.
  // The walk would end precisely at its end, so only the limit on the length byte can refuse this
  // record.
  long_field.leading[1] = '\x80';
  long_field.leading.resize(32 + 2 + 128 - 32, 'x');
  RecordSpec attached{'F', 1, 9, Fields(20), "", Fields(30)};
  struct Case {
    const char* what;
    std::string bytes;
    std::uint32_t sequence;
    std::uint32_t loaded;
  };
  // Loads as 66 bytes: the 4 body bytes lie between the leading and trailing parts in the file but
  // are not counted as loaded.
  const RecordSpec plain{'M', 1, 9, Fields(24), "body", Fields(10)};
  RecordSpec overshoot = plain;
  // The single 24-byte field has a length byte of 22; with 23 the walk lands one byte past the
  // leading part.
  overshoot.leading[1] = 23;
  // A sequence of 0 accepts the stored 9, while 8 does not. In the cases with changed lengths, 40
  // is below the true trailing offset of 60, and a trailing offset of 40 is below the header part
  // of 56. The pair 5000 and 4000 agrees with itself and asks for only 1,000 trailing bytes, so it
  // is the end of the file that refuses it.
  const Case cases[] = {
      {"a loaded part of 4,096 bytes", Record(full), 9, 4096},
      {"a loaded part of 4,097 bytes", Record(too_long), 9, 0},
      {"a length byte of 128", Record(long_field), 0, 0},
      {"a plain record, any sequence", Record(plain), 0, 32 + 24 + 10},
      {"another sequence number", Record(plain), 8, 0},
      {"no references", Record(RecordSpec{'M', 0, 9, Fields(24), "", ""}), 0, 0},
      {"another kind", Record(RecordSpec{'X', 1, 9, Fields(24), "", ""}), 0, 0},
      {"an attached message: its trailing part follows the leading part", Record(attached), 0, 32 + 20 + 30},
      {"a walk that overshoots", Record(overshoot), 0, 0},
      {"total below the trailing offset", Record(plain, 40, 60), 0, 0},
      {"trailing offset below the header part", Record(plain, 70, 40), 0, 0},
      {"a trailing part past the file", Record(plain, 5000, 4000), 0, 0},
      {"a short file", Record(plain).substr(0, 50), 0, 0},
  };
  for (const Case& c : cases) {
    // The 100 filler bytes put the record away from the start of the file, which shows that the
    // header's offsets count from the record and not from the file.
    const FileHandle handle = Open(std::string(100, 'z') + c.bytes);
    EXPECT_EQ(ReadMessageRecord(handle, buffer_, 100, c.sequence), c.loaded) << c.what;
    DosClose(handle);
    // Without this the destructor would close the same handle a second time.
    handle_ = kNoHandle;
  }
}

TEST_F(RecordFileTest, ArchiveRecordsWalked) {
  const RecordSpec live{'M', 1, 9, Fields(24), "body", Fields(10)};
  const RecordSpec released{'M', 0, 9, Fields(24), "", ""};
  const RecordSpec attached{'F', 1, 9, Fields(24), "", ""};
  const std::string first = Record(live);
  const std::string second = Record(released);
  const FileHandle handle = Open(first + second + Record(attached) + Record(live));
  std::uint32_t position = 0;
  EXPECT_EQ(ReadNextArchiveRecord(handle, position), kArchiveRecordLive);
  EXPECT_EQ(position, first.size());
  EXPECT_EQ(ReadNextArchiveRecord(handle, position), kArchiveRecordReleased);
  EXPECT_EQ(position, first.size() + second.size());
  // The third record is no stored message: refused there, the position kept.
  EXPECT_EQ(ReadNextArchiveRecord(handle, position), kArchiveRecordBad);
  EXPECT_EQ(position, first.size() + second.size());
}

TEST_F(RecordFileTest, DamagedArchiveRecordsAreRefused) {
  const RecordSpec live{'M', 1, 9, Fields(24), "body", Fields(10)};
  // A total of 0 would leave a walk that trusted it at the same position for good.
  const std::string zero_total = Record(live, 0, 0);
  const std::string cut = Record(live);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a total of 0", zero_total},
      {"the last record cut short", Record(live) + cut.substr(0, cut.size() - 1)},
      {"a header part of 4,097", Record(RecordSpec{'M', 1, 9, Fields(4097 - 32), "", ""})},
  };
  for (const Case& c : cases) {
    const FileHandle handle = Open(c.bytes);
    std::uint32_t position = 0;
    int result = kArchiveRecordLive;
    // Every good record moves on, so the walk ends.
    for (int steps = 0; steps < 4 && result != kArchiveRecordBad; ++steps) result = ReadNextArchiveRecord(handle, position);
    EXPECT_EQ(result, kArchiveRecordBad) << c.what;
    DosClose(handle);
    handle_ = kNoHandle;
  }
}

TEST(FindFieldOfTypeTest, RouteFieldsSkippedToAnAlias) {
  RecordBuffer buffer{};
  // The literal is split before "bob" because the b would otherwise be read as a further hex digit
  // of \x03. The four fields start at 32, 36, 39 and 44, and the walk must step over two of type
  // 0x0F to reach the one of type 0x14 at 39.
  const std::string fields = std::string("\x0F\x02hq\x0F\x01x\x14\x03" "bob\x03\x01y", 15);
  std::copy(fields.begin(), fields.end(), buffer.begin() + 32);
  std::uint32_t position = 32;
  EXPECT_TRUE(FindFieldOfType(buffer, 32 + 15, position));
  EXPECT_EQ(position, 32u + 7);
  // Starts on the last field, of type 0x03, which is not accepted as a match.
  position = 32 + 12;
  EXPECT_FALSE(FindFieldOfType(buffer, 32 + 15, position));
  // A route field's length that runs past the end stops the walk.
  buffer[32] = 15;
  buffer[33] = 0xFF;
  position = 32;
  EXPECT_FALSE(FindFieldOfType(buffer, 32 + 15, position));
}

// Each test gets a freshly built post office, so a test may leave its files damaged.
class DirectoryStoreTest : public test::ArchiverTest {
 protected:
  void SetUp() override {
    Build(2);
    {
      // The block ends admin's life before dirvault is opened for the test.
      po::test::PostOfficeAdmin admin(*builder_);
      admin.AddLocalUser("Garcia, Elena", "maple").AddLocalUser("Smith, Jane", "winter42").AddAlias("Ellie",
                                                                                                     "Garcia, Elena");
      admin.Finish();
    }
    OpenDirvault(dirvault_);
  }

  Dbp Find(const std::string& name) { return FindDirectoryEntryByName(dirvault_, name, name.size() + 1); }

  DbFileObject dirvault_;
};

TEST_F(DirectoryStoreTest, NamesFoundInEitherForm) {
  const Dbp jane = Find("Jane Smith");
  ASSERT_NE(jane, 0u);
  // The length is given because the zero between the two names would otherwise end the string
  // after "Smith".
  EXPECT_EQ(Find(std::string("Smith\0Jane", 10)), jane);
  EXPECT_EQ(Find("jane SMITH"), jane);
  EXPECT_EQ(FormatDirectoryName(dirvault_, jane), "Jane Smith");
  const Dbp alias = Find("Ellie");
  ASSERT_NE(alias, 0u);
  EXPECT_EQ(FormatDirectoryName(dirvault_, alias), "Ellie");
  EXPECT_NE(ReadDbWord(dirvault_, alias + kEntryFlags) & entry_flag::kAlias, 0);
  // A name must match as a whole: neither a shorter beginning nor one letter more finds the entry.
  EXPECT_EQ(Find("Jane"), 0u);
  EXPECT_EQ(Find("Jane Smithe"), 0u);
  EXPECT_EQ(Find(""), 0u);
}

TEST_F(DirectoryStoreTest, DamagedNameIndex) {
  const Dbp jane = Find("Jane Smith");
  // An entry's name length past any item: no match, no read past it.
  LockDbFile(dirvault_);
  WriteDbWord(dirvault_, jane + kEntryNameLength, 0xFFFF);
  UnlockDbFile(dirvault_);
  EXPECT_EQ(Find("Jane Smith"), 0u);
  EXPECT_EQ(FormatDirectoryName(dirvault_, jane), "");
  LockDbFile(dirvault_);
  // Puts back the true length, so that the later search can find the entry again: "Smith", a zero,
  // "Jane" and a zero make 5 + 1 + 4 + 1 = 11.
  WriteDbWord(dirvault_, jane + kEntryNameLength, 11);
  // A bucket's count far past its slots: the walk stops where they end.
  for (int b = 1; b <= 7; ++b) WriteDbLong(dirvault_, FindIndexEntry2(dirvault_, 114, 8, b) + 4, 0x7FFFFFFF);
  UnlockDbFile(dirvault_);
  // An absent name gives the walk no match to stop at, so this search depends on the limit; the
  // next one shows that intact entries are still found.
  EXPECT_EQ(Find("Nobody Here"), 0u);
  EXPECT_EQ(Find("Jane Smith"), jane);
  // No buckets: nothing is found, nothing divided by zero.
  LockDbFile(dirvault_);
  WriteDbWord(dirvault_, 112, 0);
  UnlockDbFile(dirvault_);
  EXPECT_EQ(Find("Jane Smith"), 0u);
}

TEST_F(DirectoryStoreTest, FoldersFoundAndMadeInTitleOrder) {
  ASSERT_EQ(po::test::ListBuilder(dir_.path(), "HEADOFFICE", "Secret").AddFolders("Smith, Jane", "winter42",
                                                                                  {"Zebra", "archive", "Message Log"}),
            0);
  // Reopened because ListBuilder has worked on the same directory since SetUp opened the file.
  CloseDbFile(dirvault_, true);
  OpenDirvault(dirvault_);
  DbFileObject mailbox;
  OpenFile(mailbox, "usr00002", 2);
  const Dbp log = FindFolderByTitle(mailbox, TitledList::kFolders, "message log");
  ASSERT_NE(log, 0u);
  EXPECT_EQ(FindFolderByTitle(mailbox, TitledList::kFolders, "message"), 0u);
  EXPECT_EQ(CompareTitles(mailbox, log, "Message Log"), 0);
  // The sign tells where the given title sorts against the stored one: -1 before it, 1 after it,
  // with case ignored.
  EXPECT_EQ(CompareTitles(mailbox, log, "Drafts"), -1);
  EXPECT_EQ(CompareTitles(mailbox, log, "MESSAGE LOGS"), 1);

  ArchiverState state;
  state.mailbox_file.path = mailbox.path;
  // Closed before state opens the same mailbox, under the same file number 2.
  CloseDbFile(mailbox, true);
  state.mailbox_file.file_number = 2;
  ASSERT_TRUE(OpenDbFile(state.mailbox_file, 0));
  EnsureSpecialFolders(state);
  // The existing folder is taken over, not made again; only Drafts is added, which gives the count
  // of 4 below.
  EXPECT_EQ(state.message_log_folder, FindFolderByTitle(state.mailbox_file, TitledList::kFolders, "Message Log"));
  EXPECT_NE(state.drafts_folder, 0u);
  EXPECT_EQ(state.trash_folder, 0u);
  std::vector<std::string> titles;
  // The long at 30 heads the list, each folder's first long links to the next, and 0 ends it. The
  // long at offset 6 leads to the title.
  for (Dbp f = ReadDbLong(state.mailbox_file, 30); f != 0; f = ReadDbLong(state.mailbox_file, f)) {
    const std::uint8_t* t = MapDbOffset(state.mailbox_file, ReadDbLong(state.mailbox_file, f + 6), 1);
    titles.emplace_back(reinterpret_cast<const char*>(t));
  }
  // "archive" comes before "Zebra" only because case is ignored; by byte value the capital Z would
  // sort first.
  EXPECT_EQ(titles, (std::vector<std::string>{"archive", "Drafts", "Message Log", "Zebra"}));
  EXPECT_EQ(ReadDbWord(state.mailbox_file, 28), 4);
}

TEST_F(DirectoryStoreTest, LoopingFolderChainEnds) {
  DbFileObject mailbox;
  OpenFile(mailbox, "usr00002", 2);
  LockDbFile(mailbox);
  const Dbp record = AllocateDbSpace(mailbox, 30, 38);
  // The record's link names the record itself, so the chain never reaches the 0 that ends a list.
  WriteDbLong(mailbox, record, record);
  UnlockDbFile(mailbox);
  const test::Ending ending = EndOf([&] { FindFolderByTitle(mailbox, TitledList::kFolders, "Drafts"); });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.text, "database index out of range.\n");
}

}  // namespace
}  // namespace po::archiver
