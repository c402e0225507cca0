// SHELVER's job end to end on post offices filled through the mail engine:
// folders and the inbox archived into their archive files, unread messages
// marked read, the receipts they owe stored and delivered, and the archive
// files read back against the message database; then the refusals of an
// archive file that is not SHELVER's to append to.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archiver/cipher/cipher_primitives.h"
#include "engine/files/msg_pt.h"
#include "engine/flat/flat_api.h"
#include "engine/session/session.h"
#include "messages/lists/receipt.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "tests/archiver/shelver_post_office.h"
#include "tests/support/list_builder.h"
#include "tests/support/message_poster.h"

namespace po::archiver {
namespace {

const std::string kBanner = "\nSHELVER  1.0\n\n";
const std::string kSuccess = "SHELVER process successful.\n";
const std::vector<std::string> kElenaArgs = {"/NGarcia,Elena", "/Pmaple", "/DP:\\", "/ARCHIVE/P:\\ARCH"};
constexpr std::uint32_t kLinkRead = 0x0001;
constexpr std::uint32_t kLinkReceiptWanted = 0x0002;
// 31 December 1999, 23:59:00, as the stored records pack them.
constexpr std::uint32_t kLastDayOf1999 = 31 | 12 << 8 | 99 << 16;
constexpr std::uint32_t kOneMinuteToMidnight = 59 << 8 | 23 << 16;

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The record with a word of its header changed; the header is a unit of
// its own under the column scramble.
std::string WithHeaderWord(std::string record, std::size_t at, std::uint16_t value) {
  auto* header = reinterpret_cast<std::uint8_t*>(record.data());
  UnscrambleBlock(header, header, 32);
  header[at] = static_cast<std::uint8_t>(value);
  header[at + 1] = static_cast<std::uint8_t>(value >> 8);
  ScrambleBlock(header, header, 32);
  return record;
}
std::string WithReferences(const std::string& record, std::uint16_t count) { return WithHeaderWord(record, 12, count); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A session of the mail engine logged in as one user, for reading back.
class EngineSession {
 public:
  EngineSession(const std::string& directory, const std::string& name, const std::string& password)
      : session_(CreateSession(directory.c_str())) {
    logged_in_ = session_ != nullptr && LoginSession(session_, name.c_str(), password.c_str()) == 0;
  }
  ~EngineSession() {
    if (logged_in_) LogoutSession(session_);
    if (session_ != nullptr) DeleteSession(session_);
  }
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  bool ok() const { return logged_in_; }
  Session* get() const { return session_; }
  std::vector<test::HeldMessage> Messages(const std::string& folder = "") {
    return test::FolderMessages(session_, folder);
  }
  // The subject and author of each record of the archive file, read by the
  // mail engine as it reads archived records: a record bound to slot 1,
  // sequence 0 and its offset in the plain archive file, the next record
  // at the offset plus its total length.
  std::vector<std::pair<std::string, std::string>> ArchivedMessages(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> found;
    MsgPT archive(session_, path, nullptr);
    if (!archive.Open(kOpenReadOnly)) return found;
    const std::uint32_t size = archive.Length();
    for (std::uint32_t offset = 0; offset < size;) {
      HeadBuf record(session_, 1, 0, &archive, static_cast<std::int32_t>(offset));
      if (!record.LoadAll()) break;
      char subject[128] = {};
      char author[128] = {};
      record.GetSpecial(field_code::kSubjectText, subject, sizeof subject, 0);
      record.GetSpecial(field_code::kAuthorText, author, sizeof author, 0);
      found.emplace_back(subject, author);
      offset += Le32(record.bytes());
    }
    archive.Close();
    return found;
  }
  // The stored record's bytes as the message database holds them once
  // its cipher is off: what an archive file keeps of it.
  std::string StoredBytes(const test::HeldMessage& message) {
    HeadBuf record(session_, message.slot, message.sequence);
    if (!record.LoadAll()) return "";
    const std::uint32_t total = Le32(record.bytes());
    std::string bytes(total, '\0');
    MsgPT& file = *session_->message_file();
    if (!file.Seek(static_cast<std::uint32_t>(record.position()))) return "";
    if (file.Read(reinterpret_cast<std::uint8_t*>(bytes.data()), total) != total) return "";
    return bytes;
  }

 private:
  Session* session_;
  bool logged_in_ = false;
};

class ShelverArchiveTest : public ::testing::Test {
 protected:
  ShelverArchiveTest() { std::filesystem::create_directory(po_.File("ARCH")); }

  test::PostedMessage Post(const std::string& author, const std::string& password, test::MessageToPost plan) {
    if (plan.items.empty()) plan.items.push_back({1, "Note", "Text of " + plan.subject + "\r\n"});
    return test::PostMessage(po_.directory(), author, password, plan);
  }
  test::MessageToPost ToElena(const std::string& subject, bool receipt) {
    test::MessageToPost plan;
    plan.subject = subject;
    plan.receipt = receipt;
    plan.recipients = {{"Garcia, Elena"}};
    return plan;
  }
  test::MessageToPost ToOwnFolder(const std::string& subject, const std::string& folder) {
    test::MessageToPost plan;
    plan.subject = subject;
    plan.recipients = {{folder, 256}};
    return plan;
  }
  void Check(const test::ToolOutput& output, const std::string& out, int code, const std::string& what) {
    EXPECT_EQ(output.out, kBanner + out) << what;
    EXPECT_EQ(output.err, "") << what;
    EXPECT_EQ(output.exit_code, code) << what;
  }
  std::string Archive(const std::string& name) { return ReadFile(po_.File("ARCH/" + name)); }
  std::vector<std::string> With(std::vector<std::string> words, const std::string& word) {
    words.push_back(word);
    return words;
  }
  // The archive holds exactly these messages' stored records, in order.
  void ExpectArchiveHolds(const std::string& name, const std::vector<test::HeldMessage>& messages) {
    EngineSession elena(po_.directory(), "Garcia, Elena", "maple");
    ASSERT_TRUE(elena.ok());
    std::string expected;
    for (const test::HeldMessage& message : messages) {
      const std::string stored = elena.StoredBytes(message);
      EXPECT_FALSE(stored.empty()) << message.subject;
      expected += stored;
    }
    EXPECT_EQ(Archive(name), expected) << name;
    std::vector<std::pair<std::string, std::string>> shown;
    for (const test::HeldMessage& message : messages) shown.emplace_back(message.subject, message.author);
    EXPECT_EQ(elena.ArchivedMessages(po_.File("ARCH/" + name)), shown) << name;
  }

  ShelverPostOffice po_{2};
};

TEST_F(ShelverArchiveTest, InboxArchivedWithItsReceiptsReturned) {
  test::MessageToPost budget = ToElena("Budget", true);
  budget.date = kLastDayOf1999;
  budget.time = kOneMinuteToMidnight;
  ASSERT_EQ(Post("Smith, Jane", "winter42", budget).error, 0);
  ASSERT_EQ(Post("Smith, Jane", "winter42", ToElena("Lunch", true)).error, 0);
  ASSERT_EQ(Post("Smith, Jane", "winter42", ToElena("Memo", false)).error, 0);
  std::vector<test::HeldMessage> inbox;
  {
    EngineSession elena(po_.directory(), "Garcia, Elena", "maple");
    inbox = elena.Messages();
  }
  ASSERT_EQ(inbox.size(), 3u);

  Check(po_.Run(With(kElenaArgs, "/FOLDER/inbox")),
        "Returning receipt...\b\b\bs...2 receipts returned\n"
        "archiving messages from INBOX...3 messages archived to INBOX.TWA\n" + kSuccess,
        0, "the inbox");

  // Read now, none asking for a receipt any more; the inbox's unread count
  // fell by three.
  EngineSession elena(po_.directory(), "Garcia, Elena", "maple");
  for (const test::HeldMessage& message : elena.Messages()) {
    EXPECT_EQ(message.flags & (kLinkRead | kLinkReceiptWanted), kLinkRead) << message.subject;
  }
  const std::uint32_t elena_inbox = po_.MailboxLong(kElena, 18);
  EXPECT_EQ(po_.MailboxWord(kElena, elena_inbox + 22), 0);
  // The inbox goes in the reverse order of its chain.
  ExpectArchiveHolds("INBOX.TWA", {inbox[2], inbox[1], inbox[0]});

  EngineSession jane(po_.directory(), "Smith, Jane", "winter42");
  const std::vector<test::HeldMessage> receipts = jane.Messages();
  // Both to Jane, in the order of the selection: the inbox's last first.
  ASSERT_EQ(receipts.size(), 2u);
  EXPECT_EQ(receipts[0].subject.rfind("Receipt of ", 0), 0u);
  const test::HeldMessage& receipt = receipts[1];
  EXPECT_EQ(receipt.subject, "Receipt of 12/31/99 11:59PM message");
  // The subject the mail engine's own receipts carry.
  EXPECT_EQ(receipt.subject, Receipt::SubjectFor(kLastDayOf1999, kOneMinuteToMidnight));
  EXPECT_EQ(receipt.author, "Elena Garcia");
  EXPECT_EQ(receipt.references, 1);
  EXPECT_EQ(receipt.flags & kLinkRead, 0u);
  // Jane's inbox counts them, unread.
  const std::uint32_t jane_inbox = po_.MailboxLong(kJane, 18);
  EXPECT_EQ(po_.MailboxWord(kJane, jane_inbox + 16), 2);
  EXPECT_EQ(po_.MailboxWord(kJane, jane_inbox + 22), 2);
  // A text item reading "Re: Budget" and a line end.
  const test::MessageContent content = test::ReadMessageContent(jane.get(), receipt.slot, receipt.sequence);
  ASSERT_EQ(content.error, 0);
  ASSERT_EQ(content.items.size(), 1u);
  EXPECT_EQ(content.items[0].type, 1);
  std::string body;
  for (const test::ReadStream& stream : content.items[0].streams) {
    if (stream.class_word == 1) body = stream.bytes;
  }
  // With the blank after the colon that the mail engine's receipt leaves
  // out ("Re:Budget").
  EXPECT_EQ(body, "Re: Budget\r\n");
  EXPECT_EQ(Receipt::BodyFor("Budget"), "Re:Budget\r\n");
  // The receipt field stands right behind the subject.
  HeadBuf record(jane.get(), receipt.slot, receipt.sequence);
  ASSERT_TRUE(record.LoadAll());
  const std::uint32_t subject = record.FindField(0x20);
  ASSERT_NE(subject, 0u);
  EXPECT_EQ(record.bytes()[record.NextField(subject)], 21);

}

// Logged in through an alias: the receipt's author is the user, followed by
// the alias.
TEST_F(ShelverArchiveTest, ReceiptOfAUserLoggedInThroughAnAlias) {
  ASSERT_EQ(Post("Smith, Jane", "winter42", ToElena("Budget", true)).error, 0);
  Check(po_.Run({"/NEllie", "/Pmaple", "/DP:\\", "/ARCHIVE/P:\\ARCH", "/FOLDER/inbox"}),
        "Returning receipt...1 receipt returned\n"
        "archiving messages from INBOX...one message archived to INBOX.TWA\n" + kSuccess,
        0, "through the alias");
  EngineSession jane(po_.directory(), "Smith, Jane", "winter42");
  const std::vector<test::HeldMessage> receipts = jane.Messages();
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0].author, "Elena Garcia");
  HeadBuf record(jane.get(), receipts[0].slot, receipts[0].sequence);
  ASSERT_TRUE(record.LoadAll());
  std::uint32_t position = 32;
  const std::uint32_t author = record.FindField(0x2, &position);
  ASSERT_NE(author, 0u);
  // The author, then the alias (a local addressee needs no route).
  const std::uint32_t alias = record.NextField(author);
  EXPECT_EQ(record.bytes()[alias], 20);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.bytes() + alias + 2)), "Ellie");
}

// A link that asks for a receipt of a message that asked for none: read
// now, no receipt, and the progress text stays without its line end.
// The inbox's count of 0 does not hide the message its chain holds.
TEST_F(ShelverArchiveTest, ReceiptFlagWithoutARequestInTheMessage) {
  ASSERT_EQ(Post("Smith, Jane", "winter42", ToElena("Memo", false)).error, 0);
  const std::uint32_t inbox = po_.MailboxLong(kElena, 18);
  const std::uint32_t link = po_.MailboxLong(kElena, inbox + 18);
  po_.SetMailboxWord(kElena, link + 8, static_cast<std::uint16_t>(po_.MailboxWord(kElena, link + 8) | kLinkReceiptWanted));
  // A count that disagrees with the chain: the chain says what there is.
  po_.SetMailboxWord(kElena, inbox + 16, 0);
  Check(po_.Run(With(kElenaArgs, "/FOLDER/INBOX")),
        "Returning receipt...archiving messages from INBOX...one message archived to INBOX.TWA\n" + kSuccess, 0,
        "no request");
  EXPECT_EQ(po_.MailboxWord(kElena, link + 8) & (kLinkRead | kLinkReceiptWanted), kLinkRead);
  EngineSession jane(po_.directory(), "Smith, Jane", "winter42");
  EXPECT_TRUE(jane.Messages().empty());
}

// A message whose record cannot be read is passed over; the run still ends
// as a success.
TEST_F(ShelverArchiveTest, UnreadableMessagePassedOver) {
  ASSERT_EQ(Post("Smith, Jane", "winter42", ToElena("First", false)).error, 0);
  ASSERT_EQ(Post("Smith, Jane", "winter42", ToElena("Second", false)).error, 0);
  const std::uint32_t inbox = po_.MailboxLong(kElena, 18);
  const std::uint32_t second = po_.MailboxLong(kElena, po_.MailboxLong(kElena, inbox + 18));
  po_.SetMailboxLong(kElena, second + 10, po_.MailboxLong(kElena, second + 10) + 1000);
  Check(po_.Run(With(kElenaArgs, "/FOLDER/inbox")),
        "archiving messages from INBOX...Message cannot be read\none message archived to INBOX.TWA\n" + kSuccess, 0,
        "a wrong sequence number");
}

// Each folder into its own archive file, named after its title; a run of
// later messages appends to the files of the first.
TEST_F(ShelverArchiveTest, EveryFolderIntoItsArchiveAndASecondRunAppends) {
  ASSERT_EQ(test::ListBuilder(po_.directory(), "HEADOFFICE", "Secret")
                .AddFolders("Garcia, Elena", "maple", {"Projects", "Old.Notes", "Empty one"}),
            0);
  ASSERT_EQ(Post("Garcia, Elena", "maple", ToOwnFolder("Plan A", "Projects")).error, 0);
  ASSERT_EQ(Post("Garcia, Elena", "maple", ToOwnFolder("Plan B", "Projects")).error, 0);
  ASSERT_EQ(Post("Garcia, Elena", "maple", ToOwnFolder("Minutes", "Old.Notes")).error, 0);
  ASSERT_EQ(Post("Smith, Jane", "winter42", ToElena("In the inbox", false)).error, 0);

  // The inbox is not a folder of the walk; Drafts is made at the start.
  const std::string first =
      "archiving messages from DRAFTS...no messages archived\n"
      "archiving messages from EMPTY ONE...no messages archived\n"
      "archiving messages from OLD.NOTES...one message archived to OLD.TWA\n"
      "archiving messages from PROJECTS...2 messages archived to PROJECTS.TWA\n";
  // A title given beside /FOLDERS is ignored.
  Check(po_.Run(With(With(kElenaArgs, "/FOLDERS"), "/FOLDER/Projects")), first + kSuccess, 0, "first run");
  EXPECT_FALSE(std::filesystem::exists(po_.File("ARCH/INBOX.TWA")));
  EXPECT_EQ(Archive("DRAFTS.TWA"), "");
  EXPECT_EQ(Archive("EMPTY.TWA"), "");
  std::vector<test::HeldMessage> projects;
  {
    EngineSession elena(po_.directory(), "Garcia, Elena", "maple");
    projects = elena.Messages("Projects");
  }
  ASSERT_EQ(projects.size(), 2u);
  ExpectArchiveHolds("PROJECTS.TWA", projects);
  EXPECT_EQ(std::filesystem::status(po_.File("ARCH/PROJECTS.TWA")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The folder still holds its messages: a second run appends them again.
  Check(po_.Run(With(kElenaArgs, "/FOLDER/projects")),
        "archiving messages from PROJECTS...2 messages archived to PROJECTS.TWA\n" + kSuccess, 0, "second run");
  ExpectArchiveHolds("PROJECTS.TWA", {projects[0], projects[1], projects[0], projects[1]});
  // Asked at the prompt, and a title that names no folder.
  Check(po_.Run(kElenaArgs, "old.notes\n"),
        "folder title: \narchiving messages from OLD.NOTES...one message archived to OLD.TWA\n" + kSuccess, 0,
        "the prompt");
  Check(po_.Run(kElenaArgs, "nothing\n"), "folder title: \nfolder \"NOTHING\" not found\n" + kSuccess, 0, "no folder");
  Check(po_.Run(kElenaArgs, ""), "folder title: \n", 2, "Escape");
}

// What stands at the archive's name and is not an archive SHELVER may
// append to is refused and left as it was; the other folders are still
// archived, and the run does not end as a success.
TEST_F(ShelverArchiveTest, ArchiveFilesThatAreRefused) {
  ASSERT_EQ(test::ListBuilder(po_.directory(), "HEADOFFICE", "Secret").AddFolders("Garcia, Elena", "maple", {"Work"}),
            0);
  ASSERT_EQ(Post("Garcia, Elena", "maple", ToOwnFolder("Report", "Work")).error, 0);
  // A good archive of one record, to damage.
  Check(po_.Run(With(kElenaArgs, "/FOLDER/Work")),
        "archiving messages from WORK...one message archived to WORK.TWA\n" + kSuccess, 0, "a good archive");
  const std::string record = Archive("WORK.TWA");
  ASSERT_GT(record.size(), 32u);
  std::filesystem::remove(po_.File("ARCH/WORK.TWA"));

  const std::string work = po_.File("ARCH/WORK.TWA");
  const std::string cannot = "File \"P:\\ARCH\\WORK.TWA\" cannot be created.\n";
  const std::string not_archive = "File does not have archive format.\n";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string out;
    int code;
  };
  const std::string target = po_.File("elsewhere");
  const Case cases[] = {
      {"a symbolic link", [&] { ::symlink(target.c_str(), work.c_str()); }, cannot, 1},
      {"a directory", [&] { std::filesystem::create_directory(work); }, cannot, 1},
      {"the last record cut short", [&] { WriteBytes(work, record + record.substr(0, record.size() - 1)); },
       not_archive, 1},
      {"the last record of reference count 0", [&] { WriteBytes(work, record + WithReferences(record, 0)); },
       not_archive, 1},
      {"a first record of reference count 0 before a live one",
       [&] { WriteBytes(work, WithReferences(record, 0) + record); },
       "archiving messages from WORK...one message archived to WORK.TWA\n" + kSuccess, 0},
      {"an attached message's record", [&] { WriteBytes(work, record + WithHeaderWord(record, 10, 'F')); },
       not_archive, 1},
      {"a header of 20 bytes", [&] { WriteBytes(work, record.substr(0, 20)); }, not_archive, 1},
      {"bytes that are no record", [&] { WriteBytes(work, std::string(600, 'x')); }, not_archive, 1},
      {"an empty file", [&] { WriteBytes(work, ""); },
       "archiving messages from WORK...one message archived to WORK.TWA\n" + kSuccess, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(work);
    c.make();
    const std::string before = std::filesystem::is_regular_file(work) ? ReadFile(work) : "";
    Check(po_.Run(With(kElenaArgs, "/FOLDER/work")), c.out, c.code, c.what);
    if (c.code != 0 && std::filesystem::is_regular_file(work)) {
      EXPECT_EQ(ReadFile(work), before) << c.what;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(target));
  std::filesystem::remove_all(work);
  // An archive directory that does not exist.
  Check(po_.Run({"/NGarcia,Elena", "/Pmaple", "/DP:\\", "/ARCHIVE/P:\\NONE", "/FOLDER/work"}),
        "File \"P:\\NONE\\WORK.TWA\" cannot be created.\n", 1, "no such directory");
}

// The limit of 1600 records holds for the archive file across runs.
TEST_F(ShelverArchiveTest, FullArchiveTakesNoMore) {
  ASSERT_EQ(test::ListBuilder(po_.directory(), "HEADOFFICE", "Secret").AddFolders("Garcia, Elena", "maple", {"Work"}),
            0);
  ASSERT_EQ(Post("Garcia, Elena", "maple", ToOwnFolder("Report", "Work")).error, 0);
  Check(po_.Run(With(kElenaArgs, "/FOLDER/Work")),
        "archiving messages from WORK...one message archived to WORK.TWA\n" + kSuccess, 0, "one record");
  const std::string record = Archive("WORK.TWA");
  std::string full;
  for (int i = 0; i < 1600; ++i) full += record;
  WriteBytes(po_.File("ARCH/WORK.TWA"), full);
  Check(po_.Run(With(kElenaArgs, "/FOLDER/Work")),
        "archiving messages from WORK...Maximum number of messages in archive file exceeded.\n"
        "Maximum number of messages in archive file exceeded\nno messages archived\n",
        1, "full");
  EXPECT_EQ(Archive("WORK.TWA").size(), full.size());
}

}  // namespace
}  // namespace po::archiver
