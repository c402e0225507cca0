// The archive cursor over archive files: opening and indexing, refusing
// what is no archive, reading archived messages, appending (byte for byte,
// under the write lock, cut back after a failure) and restoring.

#include "messages/archive/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/files/column_scramble.h"
#include "engine/files/msg_pt.h"
#include "engine/flat/owned_object.h"
#include "engine/session/session.h"
#include "messages/archive/archive_file.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "tests/messages/message_office.h"
#include "tests/support/message_poster.h"

namespace po::test {
namespace {

using Object = OwnedObject;

// Archives messages from a built post office and compares the archive file, byte for byte, with
// the records in the message database. Post stores messages for Jones, OpenInbox puts a cursor on
// them, and AddFromObject appends the cursor's current message, so a test moves messages_ to
// choose what is archived. StoredBytes gives the expected bytes, and damaged files are made from a
// good one with HeaderOf and ScrambledHeader. Injected faults and a second file handle play the
// failing disk and the other writer. Restoring runs the other way, from an archive into the
// messages of a folder.
constexpr AttributeCode kSubject = msg_attr::kSubject;

// A file that cannot be opened gives an empty string, the same as an empty file, so tests that
// must tell the two apart ask the file system.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Truncating matters where cases rewrite the same path: a shorter case would otherwise keep the
  // tail of a longer one. The stream is flushed and closed on return, before an archive opens the
  // file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(EngineObject* object, AttributeCode code) {
  char buffer[256] = {};
  // A marker rather than an empty string, so that a failed read cannot pass for an empty subject.
  if (GetAttribute(object, code, buffer, sizeof buffer) != err::kOk) return "<none>";
  return buffer;
}

std::uint32_t Long(EngineObject* object, AttributeCode code) {
  // A filler that stands out in a failure message if the call leaves the value untouched.
  std::uint32_t value = 0xEEEEEEEE;
  EXPECT_EQ(GetAttribute(object, code, &value, sizeof value), err::kOk) << std::hex << code;
  return value;
}

// The subjects of an archive, first to last.
std::vector<std::string> Subjects(EngineObject* archive) {
  std::vector<std::string> subjects;
  // The walk moves the archive's current entry, so a test that reads attributes afterwards chooses
  // its entry again, for example with FirstEntry.
  for (std::uint32_t id = FirstEntry(archive); id != 0; id = NextEntry(archive)) subjects.push_back(Text(archive, kSubject));
  return subjects;
}

// The 32-byte header unit of a record as an archive holds it (scrambled).
std::string ScrambledHeader(const MsgRecordHeader& header) {
  std::uint8_t plain[MsgRecordHeader::kSize];
  header.Encode(plain);
  std::uint8_t scrambled[MsgRecordHeader::kSize];
  // The header is scrambled as a unit of its own. That lets a test replace the first 32 bytes of a
  // good file and keep everything behind them as it is.
  ColumnScramble::Scramble(plain, scrambled, sizeof plain);
  // The length is passed because scrambled bytes may include zeros, at which a plain C string
  // would end.
  return std::string(reinterpret_cast<const char*>(scrambled), sizeof scrambled);
}

// The inverse of ScrambledHeader for the record that starts at `at`; 32 bytes must be there from
// that offset on.
MsgRecordHeader HeaderOf(const std::string& bytes, std::size_t at) {
  std::uint8_t scrambled[MsgRecordHeader::kSize];
  std::memcpy(scrambled, bytes.data() + at, sizeof scrambled);
  std::uint8_t plain[MsgRecordHeader::kSize];
  ColumnScramble::Unscramble(scrambled, plain, sizeof plain);
  return MsgRecordHeader::Decode(plain);
}

class ArchiveTest : public MessageOfficeTest {
 protected:
  void SetUp() override { BuildOffice(); }

  // Messages from Smith to Jones, each with a text item of `body_size`
  // bytes or so.
  void Post(const std::vector<std::string>& subjects, std::size_t body_size = 0) {
    for (const std::string& subject : subjects) {
      MessageToPost plan;
      plan.subject = subject;
      // `body_size` pads the text with dots. The 1500 used below makes a record that takes more
      // than one write, which the failed-write test depends on.
      plan.items = {{1, "Body", "Text of " + subject + std::string(body_size, '.')}};
      plan.recipients = {{kJones, 8}};
      ASSERT_EQ(PostMessage(dir_.path(), kSmith, "pw", plan).error, err::kOk) << subject;
    }
  }

  // Jones's inbox, open.
  void OpenInbox(Session* session) {
    inbox_.reset(OpenObject(session, nullptr, object_type::kInbox));
    ASSERT_NE(inbox_, nullptr);
    // The messages cursor is opened on the inbox object, so the inbox has to be opened first.
    messages_.reset(OpenObject(session, inbox_.get(), object_type::kMessages));
    ASSERT_NE(messages_, nullptr);
  }

  // Appends every message of Jones's inbox to the archive at `path_`.
  void ArchiveInbox(Session* session) {
    OpenInbox(session);
    // The archive is closed when this function returns, so callers look at a finished file and
    // open it again themselves.
    Object archive(OpenObject(session, nullptr, object_type::kArchive, path_.c_str()));
    ASSERT_NE(archive, nullptr);
    // The loop moves messages_ through the whole inbox. A caller that needs a current message
    // afterwards has to choose one again.
    for (std::uint32_t id = FirstEntry(messages_.get()); id != 0; id = NextEntry(messages_.get())) {
      ASSERT_EQ(AddFromObject(archive.get(), messages_.get(), 0, nullptr), err::kOk);
    }
  }

  // The stored bytes of the inbox's current message, its cipher taken off.
  std::string StoredBytes(Session* session) {
    // The attribute hands out a pointer to the record that messages_ holds; it is borrowed and not
    // freed here.
    HeadStrm* held = nullptr;
    EXPECT_EQ(GetAttribute(messages_.get(), msg_attr::kRecord, &held, sizeof held), err::kOk);
    // Loading comes first, because the header gives the length to read and position() the place to
    // read from.
    EXPECT_NE(held->Load(), 0);
    std::string bytes(held->header().total_length, '\0');
    MsgPT* vault = session->message_file();
    EXPECT_TRUE(vault->Seek(held->position()));
    // Reading through the session's message file takes the cipher off but leaves the scramble on,
    // which is the form an archive holds.
    EXPECT_EQ(vault->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())), bytes.size());
    return bytes;
  }

  // Declared before messages_, so it is destroyed after the cursor that was opened on it.
  Object inbox_;
  Object messages_;
  // Nothing exists at this path until a test opens an archive there or writes the file itself.
  std::string path_ = dir_.path() + "/kept.twa";
};

TEST_F(ArchiveTest, AMissingArchiveIsMadeEmptyForItsOwnerAndTheFirstAppendLandsAtOffsetZero) {
  Post({"First"});
  LoggedIn session = LogIn(kJones);
  {
    Object archive(OpenObject(session.get(), nullptr, object_type::kArchive, path_.c_str()));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(FirstEntry(archive.get()), 0u);
    EXPECT_EQ(CountEntries(archive.get()), 0u);
  }
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  // The mask drops the file type bits. What is left is read and write for the owner and nothing
  // for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ArchiveInbox(session.get());
  messages_->First();
  // The whole file equals one record, so an archive has no header of its own in front of the first
  // message.
  EXPECT_EQ(FileBytes(path_), StoredBytes(session.get()));
}

TEST_F(ArchiveTest, AppendedRecordsAreTheStoredBytesAndReadBackAfterReopening) {
  Post({"One", "Two", "Three"});
  LoggedIn session = LogIn(kJones);
  ArchiveInbox(session.get());
  std::string expected;
  for (std::uint32_t id = FirstEntry(messages_.get()); id != 0; id = NextEntry(messages_.get())) {
    // The records are simply joined: equality with the file below means there is no padding or
    // index between or behind them.
    expected += StoredBytes(session.get());
  }
  EXPECT_EQ(FileBytes(path_), expected);

  Object archive(OpenExistingArchive(session.get(), path_.c_str()));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(Subjects(archive.get()), (std::vector<std::string>{"One", "Two", "Three"}));
  EXPECT_EQ(CountEntries(archive.get()), 3u);
  // Each id is the record's offset + 1.
  FirstEntry(archive.get());
  // Adding 1 keeps 0 free to mean "no entry". If the first record were 300 bytes long, the second
  // would start at offset 300 and have the id 301.
  EXPECT_EQ(NextEntry(archive.get()), HeaderOf(expected, 0).total_length + 1);
  EXPECT_EQ(Text(archive.get(), MakeAttribute(kAttrText, 2)), "John Smith");
  EXPECT_EQ(Text(archive.get(), kArchivePathAttribute), path_);
  // Both cursors have moved, so each is put back on "One" before dates and times are compared;
  // otherwise two different messages would be held against each other.
  FirstEntry(messages_.get());
  FirstEntry(archive.get());
  EXPECT_EQ(Long(archive.get(), msg_attr::kDate), Long(messages_.get(), msg_attr::kDate));
  EXPECT_EQ(Long(archive.get(), msg_attr::kTime), Long(messages_.get(), msg_attr::kTime));
  EXPECT_NE(LastEntry(archive.get()), 0u);
  EXPECT_EQ(Text(archive.get(), kSubject), "Three");
  EXPECT_NE(PreviousEntry(archive.get()), 0u);
  EXPECT_EQ(Text(archive.get(), kSubject), "Two");
}

TEST_F(ArchiveTest, ArchivedMessagesReadAsReadAndCannotBeMarkedOrDeleted) {
  Post({"Kept"});
  LoggedIn session = LogIn(kJones);
  ArchiveInbox(session.get());
  Object archive(OpenExistingArchive(session.get(), path_.c_str()));
  ASSERT_NE(FirstEntry(archive.get()), 0u);
  // The read mark is a two-byte value, unlike the slot and sequence numbers, which Long reads as
  // four bytes.
  std::uint16_t read = 0;
  ASSERT_EQ(GetAttribute(archive.get(), msg_attr::kReadMark, &read, sizeof read), err::kOk);
  EXPECT_EQ(read, 1);
  // An archived message has no place in the message database: its slot reads as all ones and its
  // sequence number as 0.
  EXPECT_EQ(Long(archive.get(), msg_attr::kSlotNumber), 0xFFFFFFFFu);
  EXPECT_EQ(Long(archive.get(), msg_attr::kSequenceNumber), 0u);
  const std::uint16_t zero = 0;
  EXPECT_EQ(SetAttribute(archive.get(), msg_attr::kReadMark, &zero), err::kFailure);
  EXPECT_EQ(SetAttribute(archive.get(), msg_attr::kIsReceipt, &zero), err::kFailure);
  // The bytes are kept from before the delete, so the test shows that the refusal came without a
  // change to the file.
  const std::string before = FileBytes(path_);
  EXPECT_EQ(DeleteEntry(archive.get()), err::kFailure);
  EXPECT_EQ(FileBytes(path_), before);
}

// Files that are no archive, each refused at the first record and left as
// they were.
TEST_F(ArchiveTest, WhatIsNoArchiveIsRefusedAndLeftAsItWas) {
  Post({"Good"});
  LoggedIn session = LogIn(kJones);
  ArchiveInbox(session.get());
  const std::string good = FileBytes(path_);
  MsgRecordHeader header = HeaderOf(good, 0);
  // Takes the header by value and puts it before the unchanged rest of the good record, so each
  // case differs from a valid file in its header alone.
  auto with_header = [&](MsgRecordHeader changed) { return ScrambledHeader(changed) + good.substr(32); };
  MsgRecordHeader zero_length = header;
  zero_length.total_length = 0;
  MsgRecordHeader past_end = header;
  // The file is one record, so its size plus 1 is one byte too many. The trailing offset moves by
  // one as well, which leaves the length of the trailing part as it was.
  past_end.total_length = static_cast<std::uint32_t>(good.size() + 1);
  past_end.trailing_offset = header.trailing_offset + 1;
  MsgRecordHeader loaded_4096 = header;
  // The loaded part is the header part plus the trailing part. With a header part of 600 and a
  // trailing offset of 5000, the total becomes 5000 + 3496 = 8496, and 600 + 3496 = 4096.
  loaded_4096.total_length = header.trailing_offset + (4096 - header.header_part_length);
  MsgRecordHeader attached = header;
  attached.kind = kAttachedRecordKind;
  MsgRecordHeader released = header;
  released.reference_count = 0;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"20 bytes", good.substr(0, 20)},
      {"a header alone", good.substr(0, 32)},
      {"a damaged header", std::string(64, '\x5A') + good},
      {"a total length of 0", with_header(zero_length)},
      {"a record running past the end", with_header(past_end)},
      {"a loaded part of 4,096 bytes", with_header(loaded_4096)},
      {"an attached record at the top", with_header(attached)},
      {"a released record", with_header(released)},
      {"a record cut short", good.substr(0, good.size() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path_, c.bytes);
    // An Archive is made directly to see the reason, since OpenObject answers a refusal only with
    // null.
    Archive archive(session.get(), path_, true);
    EXPECT_EQ(archive.open_status(), err::kInvalidFile);
    EXPECT_EQ(OpenObject(session.get(), nullptr, object_type::kArchive, path_.c_str()), nullptr);
    EXPECT_EQ(FileBytes(path_), c.bytes);
  }
}

TEST_F(ArchiveTest, ADamagedThirdRecordLeavesTwoMessagesAndRefusesAppendsWithoutWriting) {
  Post({"One", "Two", "Three"});
  LoggedIn session = LogIn(kJones);
  ArchiveInbox(session.get());
  std::string bytes = FileBytes(path_);
  // The third record starts where the lengths of the first two end: with 300 and 320 bytes, at
  // offset 620. The second header can only be found through the first one's length.
  const std::size_t third = HeaderOf(bytes, 0).total_length + HeaderOf(bytes, HeaderOf(bytes, 0).total_length).total_length;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a bad third header", bytes.substr(0, third) + std::string(32, '\x5A') + bytes.substr(third + 32)},
      {"a truncated last record", bytes.substr(0, bytes.size() - 7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path_, c.bytes);
    Object archive(OpenObject(session.get(), nullptr, object_type::kArchive, path_.c_str()));
    // Damage behind a good first record does not refuse the archive as in the test above; it opens
    // with the messages that come before the damage.
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(Subjects(archive.get()), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(CountEntries(archive.get()), 2u);
    FirstEntry(messages_.get());
    // Records are reached by stepping over the lengths of those before them, so one written behind
    // the damage could not be found again. The append is refused instead.
    EXPECT_EQ(AddFromObject(archive.get(), messages_.get(), 0, nullptr), err::kArchiveFull);
    EXPECT_EQ(FileBytes(path_), c.bytes);
    // The refused append must leave the open cursor as it was too, not only the file.
    EXPECT_EQ(Subjects(archive.get()), (std::vector<std::string>{"One", "Two"}));
  }
}

TEST_F(ArchiveTest, AFailedWriteCutsThePartialRecordOffAndTheNextAppendWorks) {
  Post({"One", "Two"}, 1500);
  LoggedIn session = LogIn(kJones);
  OpenInbox(session.get());
  Object archive(OpenObject(session.get(), nullptr, object_type::kArchive, path_.c_str()));
  ASSERT_NE(archive, nullptr);
  FirstEntry(messages_.get());
  ASSERT_EQ(AddFromObject(archive.get(), messages_.get(), 0, nullptr), err::kOk);
  const std::string one = FileBytes(path_);
  NextEntry(messages_.get());
  // The first piece is written, the second fails.
  faults_.FailNth(FaultOp::kWrite, 2, kDosWriteFault);
  // The fault's own code comes back to the caller unchanged, not a general failure.
  EXPECT_EQ(AddFromObject(archive.get(), messages_.get(), 0, nullptr), kDosWriteFault);
  faults_.ClearFaults();
  // Part of the second record had reached the file by then. Left there, it would stand as a
  // damaged record behind "One" and block every later append.
  EXPECT_EQ(FileBytes(path_), one);
  EXPECT_EQ(CountEntries(archive.get()), 1u);
  // The failure did not move messages_, so the same message is appended again without choosing it
  // anew.
  ASSERT_EQ(AddFromObject(archive.get(), messages_.get(), 0, nullptr), err::kOk);
  EXPECT_EQ(FileBytes(path_), one + StoredBytes(session.get()));
  EXPECT_EQ(Subjects(archive.get()), (std::vector<std::string>{"One", "Two"}));
}

TEST_F(ArchiveTest, AppendsWaitForTheWriteLockThatAnotherWriterHolds) {
  Post({"One"});
  LoggedIn session = LogIn(kJones);
  OpenInbox(session.get());
  FirstEntry(messages_.get());
  Object archive(OpenObject(session.get(), nullptr, object_type::kArchive, path_.c_str()));
  ASSERT_NE(archive, nullptr);
  // Another writer: its own open file description, holding the lock.
  FileHandle other = kNoHandle;
  ASSERT_EQ(PosixEnv()->Open(path_, kOpenReadWrite, &other), kDosOk);
  // The same offset and length that an append locks; a lock on another range would not hold it up.
  ASSERT_EQ(PosixEnv()->Lock(other, kArchiveLockOffset, kArchiveLockLength), kDosOk);
  faults_.PinClock(LocalTime{});
  EXPECT_EQ(AddFromObject(archive.get(), messages_.get(), 0, nullptr), kDosLockViolation);
  // 200 tenths are 20 seconds, the least an append must wait for the lock before it gives up.
  EXPECT_GE(faults_.TenthsWaited(), 200);
  // The file is still empty, so nothing is written before the lock is held.
  EXPECT_EQ(FileBytes(path_), "");
  PosixEnv()->Unlock(other, kArchiveLockOffset, kArchiveLockLength);
  PosixEnv()->Close(other);
  // The same archive object is used again: a timed-out append must not leave it unable to append
  // once the lock is free.
  EXPECT_EQ(AddFromObject(archive.get(), messages_.get(), 0, nullptr), err::kOk);
  EXPECT_EQ(FileBytes(path_), StoredBytes(session.get()));
}

TEST_F(ArchiveTest, RefreshFindsWhatAnotherWriterAppended) {
  Post({"One", "Two"});
  LoggedIn session = LogIn(kJones);
  OpenInbox(session.get());
  // Both cursors are opened while the file is still empty, so whatever the reader finds later was
  // added by the writer behind its back.
  Object reader(OpenObject(session.get(), nullptr, object_type::kArchive, path_.c_str()));
  Object writer(OpenObject(session.get(), nullptr, object_type::kArchive, path_.c_str()));
  FirstEntry(messages_.get());
  ASSERT_EQ(AddFromObject(writer.get(), messages_.get(), 0, nullptr), err::kOk);
  // 1 reports that new records were found. The call at the end of this test gives 0 for no change.
  EXPECT_EQ(RefreshObject(reader.get()), 1);
  EXPECT_EQ(Subjects(reader.get()), (std::vector<std::string>{"One"}));
  NextEntry(messages_.get());
  ASSERT_EQ(AddFromObject(writer.get(), messages_.get(), 0, nullptr), err::kOk);
  // Next reads on past the records found so far.
  FirstEntry(reader.get());
  EXPECT_NE(NextEntry(reader.get()), 0u);
  EXPECT_EQ(Text(reader.get(), kSubject), "Two");
  // Nothing is new to this refresh, because NextEntry has already taken in the second record.
  EXPECT_EQ(RefreshObject(reader.get()), 0);
}

TEST_F(ArchiveTest, WhatCannotBeOpenedAsAPlainFileIsNeverMadeOrChanged) {
  Post({"One"});
  LoggedIn session = LogIn(kJones);
  ArchiveInbox(session.get());
  const std::string kept = FileBytes(path_);

  // An archive that cannot be opened (no permission, a lock) is left as it is.
  faults_.ClearFaults();
  faults_.FailAlways(FaultOp::kOpen, kDosAccessDenied);
  EXPECT_EQ(OpenObject(session.get(), nullptr, object_type::kArchive, path_.c_str()), nullptr);
  // A failed open must not be taken for a missing file: creating one in its place would put an
  // empty archive over the kept messages.
  EXPECT_EQ(faults_.Calls(FaultOp::kCreate), 0);
  faults_.ClearFaults();
  EXPECT_EQ(FileBytes(path_), kept);

  // A link is not followed, to an archive or to where nothing is yet.
  const std::string link = dir_.path() + "/link.twa";
  std::filesystem::create_symlink(path_, link);
  EXPECT_EQ(OpenObject(session.get(), nullptr, object_type::kArchive, link.c_str()), nullptr);
  const std::string dangling = dir_.path() + "/dangling.twa";
  const std::string target = dir_.path() + "/target.twa";
  std::filesystem::create_symlink(target, dangling);
  EXPECT_EQ(OpenObject(session.get(), nullptr, object_type::kArchive, dangling.c_str()), nullptr);
  // The link leads to a name where nothing exists. Treating that as a missing archive would have
  // made a file at the target.
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(FileBytes(path_), kept);

  // A directory, and a reader's open of a missing file, make nothing.
  const std::string folder = dir_.path() + "/folder.twa";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(OpenObject(session.get(), nullptr, object_type::kArchive, folder.c_str()), nullptr);
  const std::string missing = dir_.path() + "/missing.twa";
  // This is the difference between the two ways to open: OpenObject makes a missing archive, as
  // the first test shows, while OpenExistingArchive answers null and makes nothing.
  EXPECT_EQ(OpenExistingArchive(session.get(), missing.c_str()), nullptr);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(OpenExistingArchive(session.get(), ""), nullptr);
}

TEST_F(ArchiveTest, RestoringAddsAReadLinkAndANewStoredRecordToTheFolder) {
  Post({"Keep me"}, 1500);
  LoggedIn session = LogIn(kJones);
  ArchiveInbox(session.get());
  FirstEntry(messages_.get());
  // Slot and sequence number are noted before the restore, to show later that the restored message
  // has a record of its own and does not share the one in the inbox.
  const std::uint32_t old_slot = Long(messages_.get(), msg_attr::kSlotNumber);
  const std::uint32_t old_sequence = Long(messages_.get(), msg_attr::kSequenceNumber);
  const MessageContent original = ReadMessageContent(session.get(), old_slot, old_sequence);

  Object folders(OpenObject(session.get(), nullptr, object_type::kFolders));
  ASSERT_EQ(AddNamedEntry(folders.get(), kFolderTitle), err::kOk);
  // The new folder has to be the current entry, because the messages cursor below is opened on
  // whichever folder that is.
  ASSERT_NE(FindEntry(folders.get(), MakeAttribute(kAttrText, 3), kFolderTitle, find_mode::kExact), 0u);
  Object kept(OpenObject(session.get(), folders.get(), object_type::kMessages));
  ASSERT_NE(kept, nullptr);
  auto archive = std::make_unique<Archive>(session.get(), path_, false);
  ASSERT_EQ(archive->open_status(), err::kOk);
  // RestoreTo takes the archive's current message, so one has to be chosen first.
  ASSERT_NE(archive->First(), 0u);
  ASSERT_EQ(archive->RestoreTo(kept.get()), err::kOk);

  const std::vector<HeldMessage> held = FolderMessages(session.get(), kFolderTitle);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].subject, "Keep me");
  EXPECT_NE(held[0].flags & 1, 0);  // read
  // One reference, because the new record is linked from this folder alone.
  EXPECT_EQ(held[0].references, 1);
  EXPECT_NE(held[0].slot, old_slot);
  EXPECT_NE(held[0].sequence, old_sequence);
  // The folder's cursor stands on the restored message without a further search.
  EXPECT_EQ(Text(kept.get(), kSubject), "Keep me");
  const MessageContent restored = ReadMessageContent(session.get(), held[0].slot, held[0].sequence);
  ASSERT_EQ(restored.error, err::kOk);
  ASSERT_EQ(restored.items.size(), original.items.size());
  ASSERT_FALSE(restored.items.empty());
  EXPECT_EQ(restored.items[0].title, "Body");
  // The streams are compared as well as the title. The long body makes sure that the part of a
  // record beyond its header fields is carried over too.
  EXPECT_EQ(restored.items[0].streams.front().bytes, original.items[0].streams.front().bytes);
}

TEST_F(ArchiveTest, ARestoredMessageKeepsTheBlindRecipientsItsReaderDoesNotSee) {
  MessageToPost plan;
  plan.subject = "Blind";
  // Jones is an ordinary recipient and Brown, under 0x20000, a blind one. Jones does the archiving
  // and restoring, so the copy passes through a reader who is not shown Brown.
  plan.recipients = {{kJones, 8}, {kBrown, 0x20000}};
  ASSERT_EQ(PostMessage(dir_.path(), kSmith, "pw", plan).error, err::kOk);
  LoggedIn session = LogIn(kJones);
  ArchiveInbox(session.get());
  Object folders(OpenObject(session.get(), nullptr, object_type::kFolders));
  ASSERT_EQ(AddNamedEntry(folders.get(), kFolderTitle), err::kOk);
  ASSERT_NE(FindEntry(folders.get(), MakeAttribute(kAttrText, 3), kFolderTitle, find_mode::kExact), 0u);
  Object kept(OpenObject(session.get(), folders.get(), object_type::kMessages));
  Archive archive(session.get(), path_, false);
  ASSERT_NE(archive.First(), 0u);
  ASSERT_EQ(archive.RestoreTo(kept.get()), err::kOk);
  const std::vector<HeldMessage> held = FolderMessages(session.get(), kFolderTitle);
  ASSERT_EQ(held.size(), 1u);
  // The blind recipient reads the restored record and finds himself.
  LoggedIn brown = LogIn(kBrown);
  // The record is opened with Brown's session, not Jones's, because what a reader sees of the
  // blind recipients depends on who is reading.
  HeadBuf restored(brown.get(), held[0].slot, held[0].sequence);
  ASSERT_TRUE(restored.LoadAll());
  const std::uint32_t bcc = restored.FindField(field_code::kBcc);
  ASSERT_NE(bcc, 0u);
  EXPECT_EQ(restored.FieldText(bcc), "Cy Brown");
}

class CipheredArchiveTest : public ArchiveTest {
 protected:
  // Replaces the base SetUp instead of calling it, so the office is built once, here with a cipher
  // on its message databases.
  void SetUp() override { BuildOffice(2); }
};

TEST_F(CipheredArchiveTest, TheMessageDatabasesCipherIsTakenOffAndTheScrambleKept) {
  Post({"Secret"});
  LoggedIn session = LogIn(kJones);
  ArchiveInbox(session.get());
  FirstEntry(messages_.get());
  const std::string bytes = FileBytes(path_);
  EXPECT_EQ(bytes, StoredBytes(session.get()));
  // Unscrambling alone gives a header whose length matches the file. With the cipher still on, or
  // the scramble already off, the decoded length would not fit.
  EXPECT_EQ(HeaderOf(bytes, 0).total_length, bytes.size());
  Object archive(OpenExistingArchive(session.get(), path_.c_str()));
  EXPECT_EQ(Subjects(archive.get()), (std::vector<std::string>{"Secret"}));
}

}  // namespace
}  // namespace po::test
