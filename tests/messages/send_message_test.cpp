// Sending and saving a composed message on a built post office: the
// record stored once with a reference per link, read back from every
// container; "Message Log" and "Drafts"; the failures that leave nothing
// half made.

#include <gtest/gtest.h>

#include <cstdio>

#include "messages/delivery/send_message.h"
#include "messages/lists/msg.h"
#include "messages/record/head_strm.h"
#include "tests/messages/addressed_message.h"
#include "platform/env.h"
#include "tests/support/disk_by_path_env.h"
#include "tests/support/message_poster.h"
#include "tests/support/scoped_working_directory.h"
#include "tests/support/temp_dir.h"

namespace po::test {
namespace {

// Each test addresses the message that the base fixture composes for Smith, sends or saves it, and
// then looks at the result from outside: the containers that gained a link, and the reference
// count in the stored header. The two must agree, because a count above the links would keep a
// record nobody can reach, and one below them would free it too early. Smith's containers are read
// through the test's own session, other users' through a login made for the purpose.
class SendMessageTest : public AddressListTest {
 protected:
  void SetUp() override {
    AddressListTest::SetUp();
    ASSERT_TRUE(record().AppendField(field_code::kSubjectText, "Sent"));
  }
  // A new probe is bound to the slot on each call, so the count comes from the stored header and
  // not from the message in memory. Sequence 0 accepts whatever record holds the slot; -1 means
  // that none could be loaded there.
  std::int16_t StoredReferences(std::uint32_t slot) {
    HeadStrm probe(session_.get(), slot, 0);
    return probe.Load() != 0 ? probe.header().reference_count : -1;
  }
  std::vector<HeldMessage> Held(const std::string& user, const std::string& folder = "") {
    // Smith is already logged in as the test's session, so a second login is made just for the
    // others. An empty folder name stands for the inbox.
    if (user == kSmith) return FolderMessages(session_.get(), folder);
    LoggedIn reader = LogIn(user);
    return FolderMessages(reader.get(), folder);
  }
  // A failed assertion in this helper leaves the helper and not the calling test, which then goes
  // on without the folder.
  void MakeSmithFolder(const char* title) {
    Object folders(OpenObject(session_.get(), nullptr, object_type::kFolders));
    ASSERT_EQ(AddNamedEntry(folders.get(), title), err::kOk);
  }
};

TEST_F(SendMessageTest, OneRecordReachesEveryContainerWithAReferencePerLink) {
  ASSERT_EQ(AddFrom(object_type::kDirectory, kJones, 8), err::kOk);
  // The list has to be expanded to its member: Brown is named nowhere else, so his link can come
  // from this entry alone.
  ASSERT_EQ(AddFrom(object_type::kPublicLists, kTeam, 0x2000), err::kOk);
  ASSERT_EQ(AddFrom(object_type::kFolders, kFolderTitle, 256), err::kOk);
  ASSERT_EQ(SendMessage(message_.get()), err::kOk);

  const std::vector<HeldMessage> jones = Held(kJones);
  const std::vector<HeldMessage> brown = Held(kBrown);
  const std::vector<HeldMessage> kept = Held(kSmith, kFolderTitle);
  ASSERT_EQ(jones.size(), 1u);
  ASSERT_EQ(brown.size(), 1u);
  ASSERT_EQ(kept.size(), 1u);
  // Equal slots show that the three containers point at one record and that no copy was made for
  // any of them.
  EXPECT_EQ(jones[0].slot, brown[0].slot);
  EXPECT_EQ(kept[0].slot, jones[0].slot);
  EXPECT_EQ(jones[0].subject, "Sent");
  EXPECT_EQ(jones[0].author, "John Smith");
  EXPECT_EQ(StoredReferences(jones[0].slot), 3) << "one per link";
  EXPECT_TRUE(Held(kSmith).empty()) << "nothing in the sender's inbox";
}

TEST_F(SendMessageTest, MessageLogGetsACopyWhenItExists) {
  ASSERT_EQ(AddFrom(object_type::kDirectory, kJones, 8), err::kOk);
  ASSERT_EQ(SendMessage(message_.get()), err::kOk) << "no Message Log: no copy, no error";
  EXPECT_EQ(StoredReferences(Held(kJones)[0].slot), 1);

  MakeSmithFolder("Message Log");
  // A message that has been stored cannot be sent again, so the second half composes a new one. It
  // starts without an author, and a record without an author field cannot be stored, hence the
  // field added next.
  RecordMessage second(session_.get());
  ASSERT_TRUE(second.record()->AppendField(field_code::kAuthorText, "John Smith"));
  Object to(OpenObject(session_.get(), &second, object_type::kRecipients));
  Object jones(OpenObject(session_.get(), nullptr, object_type::kDirectory));
  // The search also places the directory object on Jones, and that current entry is what the add
  // below takes.
  ASSERT_NE(FindEntry(jones.get(), kName, kJones, find_mode::kExact), 0u);
  ASSERT_EQ(AddFromObject(to.get(), jones.get(), 8, nullptr), err::kOk);
  ASSERT_EQ(SendMessage(&second), err::kOk);
  const std::vector<HeldMessage> log = Held(kSmith, "Message Log");
  ASSERT_EQ(log.size(), 1u);
  // One link is Jones's and the other is the log's own.
  EXPECT_EQ(StoredReferences(log[0].slot), 2);
}

TEST_F(SendMessageTest, ThePostOfficeProfileBitSwitchesTheMessageLogCopyOff) {
  MakeSmithFolder("Message Log");
  {
    // A message options record with every bit but bit 0 set: copies made.
    AdminSetup options;
    options.message_options = 0xFFFE;
    PostOfficeAdmin(*builder_, options).Finish();
  }
  // Each send logs in afresh instead of using the test's session, so the second one begins after
  // the administrator has changed the profile.
  const auto send_to_jones = [&](const char* subject) {
    MessageToPost plan;
    plan.subject = subject;
    plan.recipients = {{kJones, 8}};
    return PostMessage(dir_.path(), kSmith, "pw", plan);
  };
  const PostedMessage copied = send_to_jones("Copied");
  ASSERT_EQ(copied.error, err::kOk);
  {
    // Bit 0 of the options word at byte 4 set by the administrator.
    LoggedIn office = LogIn("HEADOFFICE", "Secret");
    // The rest of the record stays zero, so the options word reads 0x0001, the exact opposite of
    // the 0xFFFE used first. Between them the two sends show that a set bit 0 stops the copy and
    // that the other bits do not.
    std::uint8_t record[14] = {};
    record[4] = 0x01;
    ASSERT_EQ(SetProfile(office.get(), static_cast<std::int16_t>(0x8003), 0, record), err::kOk);
  }
  const PostedMessage not_copied = send_to_jones("Not copied");
  ASSERT_EQ(not_copied.error, err::kOk);

  LoggedIn smith = LogIn(kSmith);
  const std::vector<HeldMessage> log = FolderMessages(smith.get(), "Message Log");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].subject, "Copied");
  // Read in a session of its own: this test's session keeps the pages it
  // read before the other sessions wrote.
  const auto references = [&](const PostedMessage& posted) {
    // Passing the sequence number as well as the slot makes the probe accept that very message and
    // no later one in the same slot.
    HeadStrm probe(smith.get(), posted.slot, posted.sequence);
    return probe.Load() != 0 ? probe.header().reference_count : -1;
  };
  // Jones's link and the log's link.
  EXPECT_EQ(references(copied), 2);
  EXPECT_EQ(references(not_copied), 1) << "Jones's link only";
  EXPECT_EQ(Held(kJones).size(), 2u);
}

// A new message whose log-copy flag is cleared is sent without the copy;
// the flag set (as a new message starts) copies it.
TEST_F(SendMessageTest, TheLogCopyFlagOfANewMessageDecidesItsMessageLogCopy) {
  MakeSmithFolder("Message Log");
  // Both values run against the same log folder, so the single entry found afterwards must come
  // from the round with the flag set.
  for (const std::uint16_t flag : {std::uint16_t{0}, std::uint16_t{1}}) {
    Object message(OpenObject(session_.get(), nullptr, object_type::kMessages));
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(SetAttribute(message.get(), msg_attr::kSubject, flag != 0 ? "Logged" : "Not logged"), err::kOk);
    // The attribute is a 16-bit number handed over by address, unlike the subject, which is passed
    // as text.
    ASSERT_EQ(SetAttribute(message.get(), msg_attr::kLogCopy, &flag), err::kOk);
    // The recipient list is opened on the message and declared after it, so it is destroyed first
    // at the end of each round.
    Object to(OpenObject(session_.get(), message.get(), object_type::kRecipients));
    Object jones(OpenObject(session_.get(), nullptr, object_type::kDirectory));
    ASSERT_NE(FindEntry(jones.get(), kName, kJones, find_mode::kExact), 0u);
    ASSERT_EQ(AddFromObject(to.get(), jones.get(), 8, nullptr), err::kOk);
    ASSERT_EQ(SendMessage(message.get()), err::kOk);
  }
  const std::vector<HeldMessage> log = Held(kSmith, "Message Log");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].subject, "Logged");
  EXPECT_EQ(Held(kJones).size(), 2u);
}

// The recipients a reader's inbox shows for each of its messages, in
// order: the address kind and its display form.
using Shown = std::vector<std::pair<std::uint32_t, std::string>>;
// The outer cursor walks the messages and the inner one the recipients of the message it stands
// on; an id of 0 ends either walk. The session decides whose view is returned, so the same stored
// record can give different lists for different readers.
std::vector<Shown> InboxRecipients(Session* session) {
  std::vector<Shown> messages;
  Object inbox(OpenObject(session, nullptr, object_type::kInbox));
  Object cursor(OpenObject(session, inbox.get(), object_type::kMessages));
  for (std::uint32_t id = FirstEntry(cursor.get()); id != 0; id = NextEntry(cursor.get())) {
    Shown shown;
    // Opened anew for each message, because the list belongs to the message on which the cursor
    // stands at this moment.
    Object to(OpenObject(session, cursor.get(), object_type::kRecipients));
    for (std::uint32_t at = FirstEntry(to.get()); at != 0; at = NextEntry(to.get())) {
      // Both are cleared in every round, so an attribute that is not delivered shows up as 0 or an
      // empty name and not as the previous recipient's value.
      std::uint32_t kind = 0;
      char text[128] = {};
      GetAttribute(to.get(), 0x40000006, &kind, sizeof kind);
      GetAttribute(to.get(), Adr::kDisplayName, text, sizeof text);
      shown.emplace_back(kind, text);
    }
    messages.push_back(shown);
  }
  return messages;
}

TEST_F(SendMessageTest, ABlindRecipientSeesItselfAndNoReaderSeesAnotherOnesAddress) {
  ASSERT_EQ(AddFrom(object_type::kDirectory, kJones, 8), err::kOk);
  ASSERT_EQ(AddFrom(object_type::kDirectory, kBrown, 0x20000), err::kOk);
  ASSERT_EQ(SendMessage(message_.get()), err::kOk);
  // The slot is taken after sending, as storing the record is what assigns it. It is needed later
  // to open the record again.
  const std::uint32_t slot = record().slot();
  MessageToPost blind_only;
  blind_only.subject = "Blind only";
  blind_only.recipients = {{kBrown, 0x20000}};
  ASSERT_EQ(PostMessage(session_.get(), blind_only).error, err::kOk);

  {
    LoggedIn jones = LogIn(kJones);
    EXPECT_EQ(InboxRecipients(jones.get()), (std::vector<Shown>{{{8, "Ann Jones"}}})) << "Brown is hidden";
  }
  {
    // Beside a To the blind recipient sees its own address as it is; alone
    // it sees itself as the To.
    LoggedIn brown = LogIn(kBrown);
    // Brown holds both messages. In the first his kind stays 0x20000 next to Jones; in the second,
    // where he was the sole recipient, the stored 0x20000 is shown to him as 8.
    EXPECT_EQ(InboxRecipients(brown.get()),
              (std::vector<Shown>{{{8, "Ann Jones"}, {0x20000, "Cy Brown"}}, {{8, "Cy Brown"}}}));
  }
  // The author sees every blind recipient; the stored record is unchanged.
  RecordMessage as_sent(session_.get(), slot, record().header().sequence);
  Object to(OpenObject(session_.get(), &as_sent, object_type::kRecipients));
  ASSERT_EQ(CountEntries(to.get()), 2u);
  // Positions count from 1, so 2 is Brown, who was added after Jones. His kind must still be the
  // one he was addressed with, although Jones was shown no trace of him.
  PositionAtIndex(to.get(), 2);
  std::uint32_t kind = 0;
  GetAttribute(to.get(), 0x40000006, &kind, sizeof kind);
  EXPECT_EQ(kind, 0x20000u);
}

TEST_F(SendMessageTest, DraftsIsMadeWhenMissingAndTheRecipientsStay) {
  ASSERT_EQ(AddFrom(object_type::kDirectory, kJones, 8), err::kOk);
  ASSERT_EQ(SaveDraft(message_.get(), 0), err::kOk);
  const std::vector<HeldMessage> drafts = Held(kSmith, "Drafts");
  ASSERT_EQ(drafts.size(), 1u);
  // The draft folder's link is the single reference, even though a recipient is named in the
  // message.
  EXPECT_EQ(StoredReferences(drafts[0].slot), 1);
  EXPECT_TRUE(Held(kJones).empty()) << "a draft goes to no recipient";
  EXPECT_EQ(parlist().Count(), 1u) << "the message's own recipients are kept";
}

TEST_F(SendMessageTest, ADraftWithNoRoomForDraftsIsRefused) {
  Object folders(OpenObject(session_.get(), nullptr, object_type::kFolders));
  std::int16_t made = err::kOk;
  // Folders are added until the list refuses one. The bound of 300 keeps the loop finite; if no
  // limit were met by then, the assertion below would stop the test.
  for (int n = 0; made == err::kOk && n < 300; ++n) made = AddNamedEntry(folders.get(), ("F" + std::to_string(n)).c_str());
  ASSERT_EQ(made, err::kFull);
  EXPECT_EQ(SaveDraft(message_.get(), 0), err::kCantCreateFolder);
  // The folder is secured before the record is written, so a refusal leaves nothing in the
  // database.
  EXPECT_FALSE(record().IsStored());
}

TEST_F(SendMessageTest, NoRecipientsStoresNothing) {
  EXPECT_EQ(SendMessage(message_.get()), err::kFailure);
  EXPECT_FALSE(record().IsStored());
  EXPECT_EQ(SendMessage(nullptr), err::kFailure);
}

TEST_F(SendMessageTest, NoRoomInTheMessageDatabaseWritesNothingAndTheMessageCanBeSentAgain) {
  TempDir scratch;
  // The item is given a relative file name, so the working directory must be the scratch directory
  // while the data is read. Being declared second, this object is destroyed before the directory
  // it points into.
  ScopedWorkingDirectory in_scratch(scratch.path());
  const std::string body = "A file item whose data lies in a scratch file until it is stored.";
  scratch.WriteFile("body.txt", body);
  Object items(OpenObject(session_.get(), message_.get(), object_type::kItems));
  ASSERT_EQ(AddNamedEntry(items.get(), "Body"), err::kOk);
  ASSERT_EQ(SetAttribute(items.get(), 8, "body.txt"), err::kOk);
  items.reset();
  ASSERT_EQ(AddFrom(object_type::kDirectory, kJones, 8), err::kOk);
  // The bytes are copied out, not pointed to, so a later change to the entry in memory shows as a
  // difference.
  const auto entry = [&] {
    const std::uint8_t* at = record().EntryAt(0);
    return at != nullptr ? std::string(reinterpret_cast<const char*>(at), 16) : std::string();
  };
  const std::string composed = entry();
  ASSERT_FALSE(composed.empty());
  const std::string msgvault = dir_.ReadFile("msgvault");
  {
    // Space is limited by path: 100 bytes remain under the office directory and 1 GiB elsewhere,
    // so the scratch file is unaffected and it is the message database that runs out. The limit
    // ends with this block, which lets the second send succeed.
    DiskByPathEnv full(CurrentEnv(), 1u << 30);
    full.SetFreeUnder(dir_.path(), 100);
    ScopedEnv on_full_disk(&full);
    EXPECT_EQ(SendMessage(message_.get()), err::kNoDiskSpace);
  }
  EXPECT_FALSE(record().IsStored());
  EXPECT_EQ(dir_.ReadFile("msgvault"), msgvault) << "nothing written";
  EXPECT_EQ(entry(), composed)
      << "the stream entry keeps where its data lies";
  EXPECT_TRUE(Held(kJones).empty());

  // The same message object is sent again. This works because the failed attempt neither marked it
  // stored nor altered its stream entry.
  ASSERT_EQ(SendMessage(message_.get()), err::kOk);
  const std::vector<HeldMessage> jones = Held(kJones);
  ASSERT_EQ(jones.size(), 1u);
  EXPECT_EQ(StoredReferences(jones[0].slot), 1);
  LoggedIn reader = LogIn(kJones);
  const MessageContent content = ReadMessageContent(reader.get(), jones[0].slot, jones[0].sequence);
  ASSERT_EQ(content.items.size(), 1u);
  ASSERT_EQ(content.items[0].streams.size(), 1u);
  // Cut to the length of the body, so bytes stored behind it do not count as a difference.
  EXPECT_EQ(content.items[0].streams[0].bytes.substr(0, body.size()), body);
}

TEST_F(SendMessageTest, AUserNamedUnderSeveralKindsGetsOneLinkAndTheCountStaysEqualToTheLinks) {
  // The address list refuses a name twice; the poster writes the repeats
  // straight into the record and the recipient list, as another station's
  // program may.
  MessageToPost plan;
  plan.subject = "Three times";
  // Four recipients but two people: three entries for Jones and one for Brown. A count taken from
  // the entries would be 4, while just two links exist.
  plan.recipients = {{kJones, 8}, {kJones, 0x800}, {kJones, 0x20000}, {kBrown, 8}};
  const PostedMessage posted = PostMessage(session_.get(), plan);
  ASSERT_EQ(posted.error, err::kOk);
  EXPECT_EQ(posted.not_delivered, 0);
  const std::vector<HeldMessage> jones = Held(kJones);
  ASSERT_EQ(jones.size(), 1u);
  EXPECT_EQ(Held(kBrown).size(), 1u);
  EXPECT_EQ(StoredReferences(posted.slot), 2) << "one per link";
}

TEST_F(SendMessageTest, AnUnreadableMailboxGivesMinus50AndTheOthersTheirLinks) {
  ASSERT_EQ(AddFrom(object_type::kDirectory, kJones, 8), err::kOk);
  ASSERT_EQ(AddFrom(object_type::kDirectory, kBrown, 0x800), err::kOk);
  // Removed after addressing, so Brown is still a known name in the message and the failure first
  // appears when his link is written.
  ASSERT_EQ(std::remove(MailboxPath(kBrown).c_str()), 0);
  // The error reports that at least one recipient failed, not that nothing was sent: Jones has the
  // message all the same.
  EXPECT_EQ(SendMessage(message_.get()), err::kInvalidRecipient);
  const std::vector<HeldMessage> jones = Held(kJones);
  ASSERT_EQ(jones.size(), 1u);
  EXPECT_EQ(StoredReferences(jones[0].slot), 1) << "the count equals the links";
}

TEST_F(SendMessageTest, AMessageNoMailboxTookIsFreed) {
  ASSERT_EQ(AddFrom(object_type::kDirectory, kBrown, 8), err::kOk);
  ASSERT_EQ(std::remove(MailboxPath(kBrown).c_str()), 0);
  EXPECT_EQ(SendMessage(message_.get()), err::kInvalidRecipient);
  // The record was stored before the mailbox failed, so its slot is known. The probe finds nothing
  // there, which shows that the space was given back.
  EXPECT_EQ(StoredReferences(record().slot()), -1) << "not left stored with no reference";
}

}  // namespace
}  // namespace po::test

namespace po::test {
namespace {

// These tests compose through the object interface, starting from an empty message opened on the
// session, and leave the message prepared by the base fixture unsent. Helpers for reading
// mailboxes and counts are shared with the tests above.
class NewMessageTest : public SendMessageTest {
 protected:
  Object NewMessage() { return Object(OpenObject(session_.get(), nullptr, object_type::kMessages)); }
  // Adds one person from the directory to a message. A name that is not found is reported as an
  // unknown user before the recipient list is touched.
  std::int16_t AddTo(EngineObject* message, const char* name, std::uint32_t kind) {
    Object to(OpenObject(session_.get(), message, object_type::kRecipients));
    Object entry(OpenObject(session_.get(), nullptr, object_type::kDirectory));
    if (FindEntry(entry.get(), kName, name, find_mode::kExact) == 0) return err::kUnknownUser;
    return AddFromObject(to.get(), entry.get(), kind, nullptr);
  }
};

TEST_F(NewMessageTest, ANewMessageCarriesItsAuthorAndIsSentByAddWithoutSource) {
  Object message = NewMessage();
  ASSERT_NE(message, nullptr);
  Object author(OpenObject(session_.get(), message.get(), object_type::kAuthor));
  char text[64] = {};
  // The author is present before anything has been set, so it comes from the logged-in session.
  ASSERT_NE(author->GetAttribute(Adr::kDisplayName, text, sizeof text), nullptr);
  EXPECT_STREQ(text, "John Smith");
  ASSERT_EQ(SetAttribute(message.get(), msg_attr::kSubject, "New"), err::kOk);
  ASSERT_EQ(AddTo(message.get(), kJones, 8), err::kOk);
  // With no source object there is nothing to add, and the call sends the message instead.
  // Repeating it below fails, since a message is stored once.
  ASSERT_EQ(AddFromObject(message.get(), nullptr, 0, nullptr), err::kOk);
  const std::vector<HeldMessage> jones = Held(kJones);
  ASSERT_EQ(jones.size(), 1u);
  EXPECT_EQ(jones[0].subject, "New");
  EXPECT_EQ(jones[0].author, "John Smith");
  EXPECT_EQ(AddFromObject(message.get(), nullptr, 0, nullptr), err::kFailure) << "already stored";
}

TEST_F(NewMessageTest, RecipientsAreTakenFromAnotherMessage) {
  Object first = NewMessage();
  ASSERT_EQ(AddTo(first.get(), kJones, 8), err::kOk);
  ASSERT_EQ(AddTo(first.get(), kFar, 0x800), err::kOk);
  Object second = NewMessage();
  ASSERT_EQ(AddFromObject(second.get(), first.get(), msg_add::kRecipients, nullptr), err::kOk);
  Object to(OpenObject(session_.get(), second.get(), object_type::kRecipients));
  ASSERT_EQ(to->Count(), 2u);
  // Position 2 is the second recipient of the first message, so the copy keeps the order.
  to->SetCurrent(2);
  char text[64] = {};
  ASSERT_NE(to->GetAttribute(Adr::kDisplayName, text, sizeof text), nullptr);
  EXPECT_STREQ(text, "Away Far at BRANCH");
  ASSERT_EQ(SendMessage(second.get()), err::kOk);
  // The first message is never sent, so this one can only be the second, delivered through the
  // copied recipients.
  EXPECT_EQ(Held(kJones).size(), 1u);
}

}  // namespace
}  // namespace po::test
