// Deleting directory entries, and what follows at the end of the
// post-office log-in: the lists forget deleted users and learn new names,
// plain addresses become links, user numbers are freed. Also the
// participants of "##Directory Updates" and the ordered remote chain.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/storage/allocator.h"
#include "engine/storage/block_table.h"
#include "engine/files/db_header.h"
#include "engine/flat/flat_api.h"
#include "engine/files/page_table.h"
#include "engine/storage/page_table_store.h"
#include "engine/files/user_pt.h"
#include "messages/record/head_strm.h"
#include "tests/support/list_builder.h"
#include "tests/support/message_poster.h"
#include "tests/support/page_image.h"
#include "tests/support/upkeep_fixture.h"

namespace po::test {
namespace {

using Names = std::vector<std::string>;

class DeleteTest : public UpkeepTest {
 protected:
  ListBuilder Lists() { return ListBuilder(dir_.path(), builder_->setup().name, builder_->setup().password); }

  // The participants of the titled record `title` of the list type, read in
  // a post-office log-in of their own (or as `user` for private lists).
  Names Participants(ObjectType type, const std::string& title, const std::string& user = "",
                     const std::string& password = "") {
    Session* session = CreateSession(dir_.path().c_str());
    const std::string name = user.empty() ? builder_->setup().name : user;
    const std::string pw = user.empty() ? builder_->setup().password : password;
    EXPECT_EQ(LoginSession(session, name.c_str(), pw.c_str()), err::kOk);
    EngineObject* lists = OpenObject(session, nullptr, type);
    Names names;
    if (FindEntry(lists, kDirName, title.c_str(), find_mode::kExact) != 0) {
      EngineObject* members = OpenObject(session, lists, object_type::kParticipants);
      for (std::uint32_t id = FirstEntry(members); id != 0; id = NextEntry(members)) {
        char text[128] = {};
        GetAttribute(members, kDirName, text, sizeof text);
        names.push_back(text);
      }
      CloseObject(members);
    }
    CloseObject(lists);
    LogoutSession(session);
    DeleteSession(session);
    return names;
  }
};

TEST_F(DeleteTest, ADeletedUserLosesItsMailboxAndItsNumberAtTheEndOfTheLogIn) {
  Open();
  admin().AddLocalUser("Smith, John", "pw").AddLocalUser("Brown, Ann", "pw");
  EXPECT_EQ(Delete("Smith, John"), err::kOk);
  EXPECT_FALSE(Exists("usr00001"));
  EXPECT_EQ(Audit().Names(), Names{"Brown, Ann"});
  EXPECT_EQ(Audit().problems, Names{});
  // The number stays taken until the log-in ends ...
  admin().AddLocalUser("Clark, Cy", "pw");
  EXPECT_EQ(admin().UserNumber("Clark, Cy"), 3);
  Reopen();
  // ... and is given again after it.
  admin().AddLocalUser("Dodd, Di", "pw");
  EXPECT_EQ(admin().UserNumber("Dodd, Di"), 1);
  EXPECT_TRUE(Exists("usr00001"));
  EXPECT_EQ(Audit().problems, Names{});
}

TEST_F(DeleteTest, ADeletedUsersMessagesAreReleasedAndANewUserOfTheNumberStartsEmpty) {
  Open();
  admin().AddLocalUser("Smith, John", "pw").AddLocalUser("Jones, Ann", "pw");
  const std::int32_t smith = admin().UserNumber("Smith, John");
  Close();
  ASSERT_EQ(Lists().AddFolders("Smith, John", "pw", {"Kept"}), err::kOk);
  // One message only Smith holds (inbox), one Smith shares with Jones
  // (Smith's folder and Jones's inbox), one only Smith's folder holds.
  const auto plan = [](const char* subject, std::vector<MessageRecipient> recipients) {
    MessageToPost message;
    message.subject = subject;
    message.recipients = std::move(recipients);
    return message;
  };
  const MessageToPost only_smith = plan("To Smith", {{"Smith, John", 8}});
  const MessageToPost shared = plan("Shared", {{"Kept", 256}, {"Jones, Ann", 8}});
  const MessageToPost kept = plan("Kept", {{"Kept", 256}});
  const PostedMessage to_smith = PostMessage(dir_.path(), "Jones, Ann", "pw", only_smith);
  const PostedMessage both = PostMessage(dir_.path(), "Smith, John", "pw", shared);
  const PostedMessage own = PostMessage(dir_.path(), "Smith, John", "pw", kept);
  for (const PostedMessage* posted : {&to_smith, &both, &own}) ASSERT_EQ(posted->error, err::kOk);

  Reopen();
  const auto references = [&](const PostedMessage& posted) {
    HeadStrm probe(session(), posted.slot, posted.sequence);
    return probe.Load() != 0 ? probe.header().reference_count : -1;
  };
  ASSERT_EQ(references(both), 2);
  EXPECT_EQ(Delete("Smith, John"), err::kOk);
  EXPECT_FALSE(std::filesystem::exists(MailboxFile(smith)));
  EXPECT_EQ(references(to_smith), -1) << "freed at reference count 0";
  EXPECT_EQ(references(own), -1);
  EXPECT_EQ(references(both), 1) << "Jones still holds it";

  // After the log-in the number is free again, and its new user gets a
  // mailbox of its own, with nothing of Smith's in it.
  Reopen();
  admin().AddLocalUser("Dodd, Di", "pw");
  ASSERT_EQ(admin().UserNumber("Dodd, Di"), smith);
  Close();
  Session* dodd = CreateSession(dir_.path().c_str());
  ASSERT_EQ(LoginSession(dodd, "Dodd, Di", "pw"), err::kOk);
  EXPECT_TRUE(FolderMessages(dodd).empty());
  EngineObject* folders = OpenObject(dodd, nullptr, object_type::kFolders);
  EXPECT_EQ(CountEntries(folders), 0u);
  CloseObject(folders);
  LogoutSession(dodd);
  DeleteSession(dodd);
  Session* jones = CreateSession(dir_.path().c_str());
  ASSERT_EQ(LoginSession(jones, "Jones, Ann", "pw"), err::kOk);
  const std::vector<HeldMessage> inbox = FolderMessages(jones);
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].subject, "Shared");
  EXPECT_EQ(inbox[0].references, 1);
  LogoutSession(jones);
  DeleteSession(jones);
  EXPECT_EQ(Audit().problems, Names{});
}

TEST_F(DeleteTest, AKeptMailboxIsNeverGivenToANewUser) {
  Open();
  admin().AddLocalUser("Smith, John", "pw");
  // One message in the inbox, its link where no link can lie: the message
  // cannot be released, so the mailbox file stays.
  EditPagedFile(MailboxFile(1), &session()->post_office_table()->cipher(), 6, [](PageImage& image) {
    image.SetWord(256 + 16, 1);
    image.SetLong(256 + 18, 0x1235);
  });
  const std::string kept = FileBytes("usr00001");
  EXPECT_EQ(Delete("Smith, John"), err::kOk);  // deleted; the mailbox stays
  EXPECT_EQ(Audit().Names(), Names{});
  Reopen();
  // The kept file's number is not freed at the end of the log-in: the next
  // user gets another one, and the kept file keeps every byte.
  admin().AddLocalUser("Dodd, Di", "pw");
  EXPECT_EQ(admin().UserNumber("Dodd, Di"), 2);
  EXPECT_EQ(FileBytes("usr00001"), kept);
  EXPECT_EQ(Audit().problems, Names{});
}

TEST_F(DeleteTest, AMailboxFileAlreadyThereIsNeverOverwritten) {
  Open();
  // A file of the number the next user would get, left from an earlier
  // entry: the new user is refused, the file is left as it was ...
  const std::string stray = "kept mail, not a new mailbox";
  std::ofstream(MailboxFile(1), std::ios::binary) << stray;
  EXPECT_EQ(admin().TryAdd("Smith, John", 'L'), err::kFailure);
  EXPECT_EQ(FileBytes("usr00001"), stray);
  EXPECT_EQ(Audit().Names(), Names{});
  // ... and the number stays taken, so the next try gets another one.
  Reopen();
  admin().AddLocalUser("Smith, John", "pw");
  EXPECT_EQ(admin().UserNumber("Smith, John"), 2);
  EXPECT_EQ(FileBytes("usr00001"), stray);
  EXPECT_EQ(Audit().problems, Names{});
}

TEST_F(DeleteTest, EntriesLinkedToADeletedEntryBecomePlainRemoteEntries) {
  Open();
  admin().AddLocalUser("Smith, John", "pw").AddPostOffice("BRANCH");
  admin().AddAlias("Boss", "Smith, John").AddRemoteUser("Kay", "BRANCH room 5");
  ASSERT_EQ(Number("Kay", kDirLetter), 'r');
  EXPECT_EQ(Delete("BRANCH"), err::kOk);
  EXPECT_EQ(Number("Kay", kDirLetter), 'R');
  EXPECT_EQ(Text("Kay", kDirAddress), "BRANCH room 5");
  EXPECT_TRUE(Exists("usr00004"));  // a plain remote entry has a mailbox file
  EXPECT_EQ(Delete("Smith, John"), err::kOk);
  EXPECT_EQ(Number("Boss", kDirLetter), 'R');
  EXPECT_EQ(Text("Boss", kDirAddress), "John Smith");
  EXPECT_EQ(Audit().problems, Names{});
}

TEST_F(DeleteTest, BoardsForgetHowFarADeletedUserHadRead) {
  Open();
  admin().AddLocalUser("Smith, John", "pw");
  Close();
  ASSERT_EQ(Lists().AddBoard("News"), err::kOk);
  Reopen();
  PageTable& dirvault = *session()->post_office_table();
  const DBP board = dirvault.ReadLong(header::kFirstTitled);
  ASSERT_NE(board, 0u);
  DBP pointer = 0;
  {
    PageTableStore store(dirvault);
    UpdateScope update(dirvault);
    pointer = GetTableEntry(board + 24, 2, 1, store);
    dirvault.WriteWord(pointer, 7);
    update.Commit();
  }
  EXPECT_EQ(Delete("Smith, John"), err::kOk);
  EXPECT_EQ(dirvault.ReadWord(pointer), 0);
}

TEST_F(DeleteTest, TheListsForgetDeletedUsersAndLearnNewNamesWhenTheLogInEnds) {
  Open();
  admin().AddLocalUser("Smith, John", "pw").AddLocalUser("Brown, Ann", "pw").AddLocalUser("Clark, Cy", "pw");
  Close();
  ASSERT_EQ(Lists().AddPublicList("Staff", {"Smith, John", "Brown, Ann", "Clark, Cy"}), err::kOk);
  ASSERT_EQ(Lists().AddBoard("News", {"Smith, John", "Clark, Cy"}), err::kOk);
  ASSERT_EQ(Lists().AddPrivateList("Clark, Cy", "pw", "Pals", {"Smith, John", "Brown, Ann"}), err::kOk);
  Reopen();
  EXPECT_EQ(Delete("Smith, John"), err::kOk);
  EXPECT_EQ(SetText("Brown, Ann", kDirName, "Ziegler, Ann"), err::kOk);
  Close();
  // Every participant of every list is looked at, not only the first.
  EXPECT_EQ(Participants(object_type::kPublicLists, "Staff"), (Names{"Clark, Cy", "Ziegler, Ann"}));
  EXPECT_EQ(Participants(object_type::kBulletinBoards, "News"), Names{"Clark, Cy"});
  EXPECT_EQ(Participants(object_type::kPrivateLists, "Pals", "Clark, Cy", "pw"), Names{"Ziegler, Ann"});
}

TEST_F(DeleteTest, APlainAddressThatNowNamesAnAddedPostOfficeIsLinkedToIt) {
  Open();
  admin().AddRemoteUser("Lee", "EAST").AddRemoteUser("Mo", "EAST desk 2");
  ASSERT_EQ(Number("Lee", kDirLetter), 'R');
  admin().AddPostOffice("EAST");
  Reopen();
  EXPECT_EQ(Number("Lee", kDirLetter), 'r');
  EXPECT_EQ(Number("Mo", kDirLetter), 'r');
  EXPECT_EQ(Text("Mo", kDirLinkedText), "desk 2");
  EXPECT_NE(Number("Lee", kDirFlags) & 0x8000, 0u);
  EXPECT_FALSE(Exists("usr00001"));
  EXPECT_EQ(Audit().problems, Names{});
}

TEST_F(DeleteTest, ParticipantsOfDirectoryUpdatesFollowTheExchangeSettings) {
  AdminSetup setup;
  setup.exchange = ExchangeDefaults{true, 17, 0x0003};  // plain remote users take part
  Open({}, setup);
  admin().AddLocalUser("Smith, John", "pw");
  Close();
  ASSERT_EQ(Lists().AddBoard("##Directory Updates"), err::kOk);
  Reopen();
  admin().AddRemoteUser("Doe, Jim", "x@y").AddRemoteUser("Roe, Ray", "x@z").AddPostOffice("BRANCH");
  EXPECT_EQ(Participants(object_type::kBulletinBoards, "##Directory Updates"), (Names{"Doe, Jim", "Roe, Ray"}));
  // An alias is no plain remote user: it leaves the participants.
  EXPECT_EQ(SetText("Roe, Ray", kDirAddress, "Smith, John"), err::kOk);
  EXPECT_EQ(Participants(object_type::kBulletinBoards, "##Directory Updates"), Names{"Doe, Jim"});
}

// The ordered remote chain: records that nothing in the suite makes, so
// the test writes them.
class RemoteChainTest : public UpkeepTest {
 protected:
  struct Record {
    std::int32_t first_key;
    std::int16_t second_key;
    std::uint8_t record_class;
    std::string owner;
  };

  // Links the records in the order given.
  void WriteChain(const std::vector<Record>& records) {
    PageTable& dirvault = *session()->post_office_table();
    PageTableStore store(dirvault);
    UpdateScope update(dirvault);
    DBP previous = 0;
    for (const Record& r : records) {
      const DBP at = AllocateZeroed(32, previous == 0 ? header::kFirstRemote : previous, store);
      dirvault.WriteLong(at + 4, static_cast<std::uint32_t>(r.first_key));
      dirvault.WriteLong(at + 8, static_cast<std::uint32_t>(admin().UserNumber(r.owner)));
      *dirvault.GetRecordForWrite(at + 19) = r.record_class;
      dirvault.WriteWord(at + 20, static_cast<std::uint16_t>(r.second_key));
      dirvault.WriteLong(at + 26, previous);
      previous = at;
    }
    dirvault.WriteWord(header::kRemoteChainCount, static_cast<std::uint16_t>(records.size()));
    update.Commit();
  }

  // The owners' numbers and the keys in chain order; the back links checked.
  std::vector<std::string> Chain() {
    PageTable& dirvault = *session()->post_office_table();
    std::vector<std::string> chain;
    DBP previous = 0;
    for (DBP at = dirvault.ReadLong(header::kFirstRemote); at != 0 && chain.size() < 50; at = dirvault.ReadLong(at)) {
      EXPECT_EQ(dirvault.ReadLong(at + 26), previous);
      chain.push_back(std::to_string(dirvault.ReadLong(at + 8)) + ":" +
                      std::to_string(static_cast<std::int32_t>(dirvault.ReadLong(at + 4))));
      previous = at;
    }
    return chain;
  }
};

TEST_F(RemoteChainTest, ARenameMovesAnEntrysRecordsAndADeleteRemovesThem) {
  Open();
  admin().AddRemoteUser("Able", "a").AddRemoteUser("Baker", "b").AddRemoteUser("Carr", "c");
  // In order: by the first key, the second, the class (2, then 0, then 1)
  // and the owner's name.
  WriteChain({{-1, 0, 0, "Carr"}, {5, 0, 2, "Able"}, {5, 0, 0, "Able"}, {5, 0, 0, "Baker"}, {5, 0, 0, "Carr"},
              {5, 0, 1, "Able"}, {9, 0, 0, "Baker"}});
  // Able, renamed Zane, now sorts after the other class-0 records of key 5;
  // its class-2 record still comes first among them and its class-1 one
  // stays last.
  EXPECT_EQ(SetText("Able", kDirName, "Zane"), err::kOk);
  EXPECT_EQ(Chain(), (std::vector<std::string>{"3:-1", "1:5", "2:5", "3:5", "1:5", "1:5", "2:9"}));
  EXPECT_EQ(Delete("Baker"), err::kOk);
  EXPECT_EQ(Chain(), (std::vector<std::string>{"3:-1", "1:5", "3:5", "1:5", "1:5"}));
  EXPECT_EQ(session()->post_office_table()->ReadWord(header::kRemoteChainCount), 5);
}

}  // namespace
}  // namespace po::test
