// The pieces of SHELVER's message store that the end-to-end runs reach
// only in their common cases: space from the free extents and from the end,
// the last unit of a record filled with zeros, addressees behind route
// fields, links appended where the chain ends, archive names from titles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiver/archive_writer.h"
#include "archiver/archiver_state.h"
#include "archiver/directory_names.h"
#include "archiver/files/dos_calls.h"
#include "archiver/message_database.h"
#include "archiver/message_store.h"
#include "archiver/receipts.h"
#include "archiver/storage/bitmap_slots.h"
#include "archiver/storage/index_tables.h"
#include "archiver/storage/number_lookups.h"
#include "archiver/storage/space_allocation.h"
#include "tests/archiver/files_test_fixture.h"
#include "tests/support/forwarding_env.h"
#include "tests/support/po_admin_builder.h"

namespace po::archiver {
namespace {

constexpr Dbp kUsedEnd = 38;
constexpr Dbp kExtentCount = 74;

TEST(ArchiveFileNameTest, NamesFromTitles) {
  const std::pair<const char*, const char*> cases[] = {
      {"INBOX", "INBOX.TWA"},         {"PROJECTS", "PROJECTS.TWA"}, {"ABCDEFGHIJK", "ABCDEFGH.TWA"},
      {"MY WORK", "MY.TWA"},          {"OLD.NOTES", "OLD.TWA"},     {"ABCDEFGH.X", "ABCDEFGH.TWA"},
      {"A\\B", "A.TWA"},              {"..\\..\\ETC", ".TWA"},      {"C:X", "C.TWA"},
      {"UP/DOWN", "UP.TWA"},          {"", ".TWA"},
  };
  for (const auto& [title, name] : cases) EXPECT_EQ(ArchiveFileName(title), name) << title;
}

class MessageBuildingTest : public test::ArchiverTest {
 protected:
  void SetUp() override {
    Build(0);
    {
      po::test::PostOfficeAdmin admin(*builder_);
      admin.AddLocalUser("Garcia, Elena", "maple")
          .AddPostOffice("BRANCHNORTH", "N:\\TWDATA")
          .AddPostOffice("SOUTHPORT", "S:\\TWDATA")
          .AddRemoteUser("Lindqvist, Anna", "BRANCHNORTH");
      admin.Finish();
    }
    SetReadOnlyAccess(false);
    state_.post_office_directory = dir_.path() + "/";
    state_.post_office_file.path = Path("dirvault");
    state_.post_office_file.file_number = 0;
    ASSERT_TRUE(OpenDbFile(state_.post_office_file, 0));
    UseMessageDatabaseOf(state_);
    ASSERT_TRUE(OpenMessageDatabase(state_, true));
    state_.copy_buffer.assign(kCopyBufferSize, 0);
  }
  void TearDown() override {
    CloseMessageDatabase(state_);
    SetReadOnlyAccess(true);
  }

  Dbp Entry(const std::string& name) {
    return FindDirectoryEntryByName(state_.post_office_file, name, name.size() + 1);
  }
  std::uint32_t DirvaultLong(Dbp at) { return ReadDbLong(state_.post_office_file, at); }
  void AddExtent(std::uint32_t offset, std::uint32_t size) {
    LockDbFile(state_.post_office_file);
    AddFreeExtent(state_, offset, size);
    UnlockDbFile(state_.post_office_file);
  }
  std::int64_t Reserve(std::uint32_t size) {
    const std::int64_t offset = ReserveMessageSpace(state_, size);
    if (offset >= 0) UnlockDbFile(state_.post_office_file);
    return offset;
  }

  ArchiverState state_;
};

TEST_F(MessageBuildingTest, SpaceFromTheFreeExtentsAndFromTheEnd) {
  const std::uint32_t end = DirvaultLong(kUsedEnd);
  // An extent of 1536 bytes serves 512 from its start and keeps the rest.
  AddExtent(8192, 1536);
  EXPECT_EQ(Reserve(512), 8192);
  EXPECT_EQ(DirvaultLong(kExtentCount), 1u);
  EXPECT_EQ(Reserve(1024), 8704);
  // Used up: the table is empty again, and the end serves.
  EXPECT_EQ(DirvaultLong(kExtentCount), 0u);
  EXPECT_EQ(Reserve(512), end);
  EXPECT_EQ(DirvaultLong(kUsedEnd), end + 512);
  // An extent of an odd size marks the table damaged: it is emptied and
  // the space comes from the end.
  AddExtent(8192, 1000);
  AddExtent(16384, 4096);
  EXPECT_EQ(Reserve(512), end + 512);
  EXPECT_EQ(DirvaultLong(kExtentCount), 0u);
  // No room on the drive: nothing is taken.
  faults_.SetDiskFree(100);
  EXPECT_EQ(Reserve(512), -1);
  EXPECT_EQ(DirvaultLong(kUsedEnd), end + 1024);
}

TEST_F(MessageBuildingTest, RecordOf600BytesTakes1024WithAZeroTail) {
  HeadingBuffer heading;
  heading.SetWord(record_header::kKind, record_header::kStoredMessage);
  ASSERT_TRUE(AddTextField(heading, field_type::kAuthor, "Elena Garcia"));
  while (heading.used + 102 <= 600) ASSERT_TRUE(AddTextField(heading, field_type::kRecipient, std::string(99, 'r')));
  ASSERT_TRUE(AddTextField(heading, field_type::kRecipient, std::string(600 - heading.used - 3, 's')));
  ASSERT_EQ(heading.used, 600u);
  heading.SetWord(record_header::kHeaderPart, 32);
  heading.SetLong(record_header::kTrailingOffset, 32);
  heading.SetLong(record_header::kTotal, 600);
  const std::uint32_t end = DirvaultLong(kUsedEnd);
  StoredRecord record;
  ASSERT_TRUE(AllocateMessageSlot(state_, heading, 1, record));
  EXPECT_EQ(record.size, 1024u);
  EXPECT_EQ(record.offset, end);
  EXPECT_EQ(DirvaultLong(kUsedEnd), end + 1024);
  ASSERT_TRUE(WriteMessageRecord(state_, heading, record.offset, {}));
  std::vector<std::uint8_t> tail(424, 0xEE);
  DosSeek(state_.message_database, record.offset + 600);
  ASSERT_EQ(DosRead(state_.message_database, 424, tail.data()), 424u);
  EXPECT_EQ(tail, std::vector<std::uint8_t>(424, 0));
  // Read back whole, and freed when its last reference goes.
  RecordBuffer read{};
  std::uint32_t position = 0;
  EXPECT_EQ(ReadMessageById(state_.post_office_file, state_.message_database, true, read, record.slot,
                            record.sequence, position),
            600u);
  EXPECT_EQ(position, record.offset);
  EXPECT_TRUE(AdjustMessageRefCount(state_, record, -1));
  EXPECT_EQ(DirvaultLong(kExtentCount), 1u);
  EXPECT_EQ(ReadMessageById(state_.post_office_file, state_.message_database, true, read, record.slot,
                            record.sequence, position),
            0u);
}

// The position table read in one pass finds what the look-up from the head
// finds, in any order: an entry of a block never written holds 0, and past
// the table's blocks there is none.
TEST_F(MessageBuildingTest, PositionsInOnePassAsFromTheHead) {
  DbFileObject& dirvault = state_.post_office_file;
  LockDbFile(dirvault);
  for (std::int32_t n = 1; n <= 700; ++n) WriteDbLong(dirvault, GetIndexEntry2(dirvault, 42, 4, n), 512u * n);
  UnlockDbFile(dirvault);
  MessagePositions positions(dirvault);
  for (const std::int32_t n : {700, 1, 256, 257, 513, 16, 17, 699, 701, 4000, 0, -3}) {
    const std::int32_t expected = n > 0 && n <= 700 ? 512 * n : n == 701 ? 0 : -1;
    EXPECT_EQ(positions.Position(n), expected) << n;
    if (n > 0) {
      EXPECT_EQ(positions.Position(n), MessagePosition(dirvault, n)) << n;
    }
  }
}

// The addressee of an author behind route fields: the last hop the
// directory knows that is not this post office.
TEST_F(MessageBuildingTest, RoutedAuthorsFoundFromTheLastKnownHop) {
  auto record_with = [](const std::vector<std::pair<std::uint8_t, std::string>>& fields) {
    RecordBuffer record{};
    std::uint32_t at = kRecordHeaderSize;
    for (const auto& [type, text] : fields) {
      record[at] = type;
      record[at + 1] = static_cast<std::uint8_t>(text.size() + 1);
      std::copy(text.begin(), text.end(), record.begin() + at + 2);
      at += static_cast<std::uint32_t>(text.size()) + 3;
    }
    return std::make_pair(record, at);
  };
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint8_t, std::string>> fields;
    std::string entry;
    int kind;
    std::uint32_t group;  // bytes of the author group kept
  };
  const std::string author = "Pat Far";  // 7 characters: a field of 10 bytes
  const Case cases[] = {
      {"A known, B not: A", {{1, author}, {15, "BRANCHNORTH"}, {15, "NOWHERE"}}, "BRANCHNORTH", kRoutedAddress, 10},
      {"A and B known: B, A kept", {{1, author}, {15, "BRANCHNORTH"}, {15, "SOUTHPORT"}}, "SOUTHPORT",
       kRoutedAddress, 10 + 14},
      {"with an alias", {{1, author}, {15, "SOUTHPORT"}, {20, "Patty"}}, "SOUTHPORT", kRoutedAliasAddress, 10},
      {"this post office stops the walk", {{1, "Elena Garcia"}, {15, "HEADOFFICE"}, {15, "SOUTHPORT"}},
       "Elena Garcia", kPlainAddress, 0},
      {"no hop known, the name is", {{1, "Anna Lindqvist"}, {15, "NOWHERE"}}, "Anna Lindqvist", kPlainAddress, 0},
      {"nobody", {{1, author}, {15, "NOWHERE"}}, "", kPlainAddress, 0},
      {"no author", {{5, "subject"}}, "", kPlainAddress, 0},
  };
  for (const Case& c : cases) {
    const auto [record, used] = record_with(c.fields);
    const Addressee found = FindAuthorEntry(state_, record, used);
    EXPECT_EQ(found.entry, c.entry.empty() ? 0u : Entry(c.entry)) << c.what;
    EXPECT_EQ(found.kind, c.kind) << c.what;
    EXPECT_EQ(found.group.size(), c.group) << c.what;
  }
  // A remote user is reached through the post office's mailbox file.
  RecipientTable table;
  ASSERT_TRUE(AddRecipient(state_, table, Entry("Anna Lindqvist")));
  ASSERT_TRUE(AddRecipient(state_, table, Entry("Elena Garcia")));
  const Dbp branch = Entry("BRANCHNORTH");
  EXPECT_EQ(table[0].kind, kRoutedRecipient);
  EXPECT_EQ(table[0].user_number, static_cast<std::int32_t>(DirvaultLong(branch + kEntryUserNumber)));
  EXPECT_EQ(table[1].kind, kLocalRecipient);
}

// A link goes behind the chain's last link whatever the count says; the
// count is put right.
TEST_F(MessageBuildingTest, LinksAppendedWhereTheChainEnds) {
  DbFileObject mailbox;
  OpenFile(mailbox, "usr00001", 1);
  const Dbp inbox = ReadDbLong(mailbox, 18);
  EXPECT_EQ(AddMessageLink(mailbox, inbox, 7, 70, 0), 1u);
  EXPECT_EQ(ReadDbLong(mailbox, ReadDbLong(mailbox, inbox + 18) + 14), inbox + 18);
  EXPECT_EQ(AddMessageLink(mailbox, inbox, 8, 80, 1), 2u);
  LockDbFile(mailbox);
  WriteDbWord(mailbox, inbox + 16, 0);
  UnlockDbFile(mailbox);
  EXPECT_EQ(AddMessageLink(mailbox, inbox, 9, 90, 0), 3u);
  std::vector<std::uint32_t> slots;
  for (Dbp link = ReadDbLong(mailbox, inbox + 18); link != 0; link = ReadDbLong(mailbox, link)) {
    slots.push_back(ReadDbLong(mailbox, link + 4));
  }
  EXPECT_EQ(slots, (std::vector<std::uint32_t>{7, 8, 9}));
  EXPECT_EQ(ReadDbWord(mailbox, inbox + 16), 3);
  EXPECT_EQ(ReadDbWord(mailbox, inbox + 22), 2);
  // A chain that loops ends the program, it does not hang.
  LockDbFile(mailbox);
  const Dbp first = ReadDbLong(mailbox, inbox + 18);
  WriteDbLong(mailbox, ReadDbLong(mailbox, first), first);
  UnlockDbFile(mailbox);
  const test::Ending ending = EndOf([&] { AddMessageLink(mailbox, inbox, 10, 100, 0); });
  EXPECT_EQ(ending.text, "database index out of range.\n");
}

// Another station may have read or deleted the link since the selection
// was made: the marking goes by the flags as they stand under the lock.
TEST_F(MessageBuildingTest, ReadMarksDecidedUnderTheLock) {
  OpenFile(state_.mailbox_file, "usr00001", 1);
  DbFileObject& mailbox = state_.mailbox_file;
  const Dbp inbox = ReadDbLong(mailbox, 18);
  AddMessageLink(mailbox, inbox, 7, 70, 0x0001 | 0x0002);  // read already, a receipt still asked
  AddMessageLink(mailbox, inbox, 8, 80, 0x8000);           // deleted
  AddMessageLink(mailbox, inbox, 9, 90, 0);                // unread
  const Dbp first = ReadDbLong(mailbox, inbox + 18);
  const Dbp second = ReadDbLong(mailbox, first);
  const Dbp third = ReadDbLong(mailbox, second);
  // The deleted link counted as unread when it was appended.
  EXPECT_EQ(ReadDbWord(mailbox, inbox + 22), 2);
  constexpr std::uint8_t kUnreadSelected = selection_flag::kUnread | selection_flag::kSelected;
  SelectionList list;
  list.entries = {{0, inbox, selection_flag::kContainer},
                  {1, first, kUnreadSelected},
                  {2, second, kUnreadSelected},
                  {3, third, kUnreadSelected}};
  EXPECT_TRUE(MarkMessageRead(state_, list, 1));
  EXPECT_EQ(ReadDbWord(mailbox, first + 8), 0x0001);
  EXPECT_EQ(ReadDbWord(mailbox, inbox + 22), 2);
  EXPECT_FALSE(MarkMessageRead(state_, list, 2));
  EXPECT_EQ(ReadDbWord(mailbox, second + 8), 0x8000);
  EXPECT_EQ(ReadDbWord(mailbox, inbox + 22), 2);
  EXPECT_FALSE(MarkMessageRead(state_, list, 3));
  EXPECT_EQ(ReadDbWord(mailbox, third + 8), 0x0001);
  EXPECT_EQ(ReadDbWord(mailbox, inbox + 22), 1);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(list.entries[i].flags, selection_flag::kSelected) << i;
}

// Fails every write to one handle.
class HandleWriteFaults : public po::test::ForwardingEnv {
 public:
  HandleWriteFaults(Env* base, FileHandle handle) : ForwardingEnv(base), handle_(handle) {}
  DosError Write(FileHandle h, const void* buf, std::uint32_t n, std::uint32_t* put) override {
    if (h != handle_) return ForwardingEnv::Write(h, buf, n, put);
    *put = 0;
    return kDosDiskFull;
  }

 private:
  FileHandle handle_;
};

// A record that could not be written has no header in the file for its
// reference count to free it by: its slot and space go back at once.
TEST_F(MessageBuildingTest, RecordNotWrittenGivesBackSlotAndSpace) {
  OpenFile(state_.mailbox_file, "usr00001", 1);
  state_.user_entry = Entry("Elena Garcia");
  state_.user_number = 1;
  ASSERT_TRUE(state_.scratch.Make(dir_.path() + "/"));
  HeadingBuffer heading;
  RecipientTable table;
  InitMessageHeading(state_, heading, table);
  ASSERT_TRUE(AddTextField(heading, field_type::kSubject, "Receipt of 1/2/3 4:05AM message"));
  ASSERT_TRUE(AddAddressFromEntry(state_, heading, field_type::kRecipient, Entry("Elena Garcia")));
  ASSERT_TRUE(AddRecipient(state_, table, Entry("Elena Garcia")));
  ASSERT_TRUE(AddTextItem(state_, heading, 0, {'R', 'e', ':', ' ', 13}, 1, 23));
  const std::uint32_t stored = DirvaultLong(46);
  const std::uint32_t bytes = DirvaultLong(50);
  HandleWriteFaults failing(&faults_, state_.message_database);
  bool result = true;
  test::Ending ending;
  {
    ScopedEnv scoped(&failing);
    ending = EndOf([&] { result = StoreMessage(state_, heading, table); });
  }
  EXPECT_FALSE(result);
  EXPECT_EQ(ending.text, "Message cannot be stored.\n");
  EXPECT_EQ(DirvaultLong(46), stored);
  EXPECT_EQ(DirvaultLong(50), bytes);
  EXPECT_EQ(DirvaultLong(kExtentCount), 1u);
  // The slot is free again: the next record takes it.
  LockDbFile(state_.post_office_file);
  EXPECT_EQ(AllocateBitmapSlot(state_.post_office_file, 34), 1);
  UnlockDbFile(state_.post_office_file);
  // With the writes going through (and the scratch file of the failed one
  // gone, as the receipt pass leaves it), the record is stored and
  // delivered.
  DeleteSegTempFiles(state_, heading);
  InitMessageHeading(state_, heading, table);
  ASSERT_TRUE(AddTextField(heading, field_type::kSubject, "Again"));
  ASSERT_TRUE(AddAddressFromEntry(state_, heading, field_type::kRecipient, Entry("Elena Garcia")));
  ASSERT_TRUE(AddRecipient(state_, table, Entry("Elena Garcia")));
  ASSERT_TRUE(AddTextItem(state_, heading, 0, {'R', 'e', ':', ' ', 13}, 1, 23));
  state_.post_office_directory = dir_.path() + "/";
  EXPECT_TRUE(StoreMessage(state_, heading, table));
  const Dbp inbox = ReadDbLong(state_.mailbox_file, 18);
  EXPECT_EQ(ReadDbWord(state_.mailbox_file, inbox + 16), 1);
}

}  // namespace
}  // namespace po::archiver
