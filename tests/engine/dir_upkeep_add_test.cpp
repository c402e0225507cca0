// Adding, renaming and deleting directory entries through the upkeep: the
// new mailbox file, the chain and its indexes after a run of changes, and
// the refusals of bad input, which leave dirvault as it was.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/crypt.h"
#include "engine/files/db_header.h"
#include "engine/flat/flat_api.h"
#include "engine/storage/new_mailbox.h"
#include "engine/files/page_table.h"
#include "engine/files/user_pt.h"
#include "tests/support/directory_writer.h"
#include "tests/support/fatal_code.h"
#include "tests/support/page_image.h"
#include "tests/support/upkeep_fixture.h"

namespace po::test {
namespace {

// Page 0 of a mailbox file, deciphered under dirvault's context.
PageImage::Page MailboxPage0(const PostOfficeBuilder& builder, const std::string& path) {
  // Opened first, under the root source, because the mailbox's key header can be read only with
  // dirvault's cipher. It must stay alive while the mailbox is open.
  Crypt dirvault(nullptr, builder.Path("dirvault"), &builder.root_source());
  EXPECT_TRUE(dirvault.Open(kOpenReadOnly));
  Crypt mailbox(nullptr, path, &dirvault.cipher());
  EXPECT_TRUE(mailbox.Open(kOpenReadOnly));
  PageImage image(mailbox);
  PageImage::Page page{};
  // Copied out, since the image and both files end with this function.
  std::copy_n(image.At(0, DbPage::kSize), DbPage::kSize, page.begin());
  return page;
}

std::vector<std::string> FilesOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order; sorting makes two lists comparable with ==.
  std::sort(names.begin(), names.end());
  return names;
}

using MailboxFileTest = UpkeepTest;

TEST_F(MailboxFileTest, NewMailboxHasTheNewMailboxLayout) {
  Open();
  // The first entry added gets number 1, which also names its mailbox file.
  admin().AddLocalUser("Smith, John", "");
  const PageImage::Page page = MailboxPage0(*builder_, MailboxFile(1));

  // The fields one by one, then the whole page against the independent
  // layout (bytes 510-511 hold the page check).
  EXPECT_EQ(LoadLe32(page.data() + header::kEndPointer), 1024u);
  EXPECT_EQ(LoadLe32(page.data() + header::kMainRecord), 128u);
  EXPECT_EQ(LoadLe32(page.data() + header::kInbox), 256u);
  EXPECT_EQ(LoadLe16(page.data() + header::kFormatLevel), 6);
  EXPECT_EQ(LoadLe32(page.data() + 128 + 4), 256u);  // the user record names the inbox
  EXPECT_EQ(LoadLe16(page.data() + 256 + 4), 6);     // title length with its zero
  EXPECT_EQ(LoadLe32(page.data() + 256 + 6), 294u);
  EXPECT_EQ(LoadLe32(page.data() + 256 + 30), 18u);  // back link: the header field
  // The length of 6 is given because a string made from the literal alone would stop at the zero
  // and leave it out of the comparison.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.data() + 294), 6), std::string("Inbox\0", 6));
  const auto expected = NewMailboxLayout::Page0(6);
  EXPECT_TRUE(std::equal(page.begin(), page.begin() + DbPage::kCheckOffset, expected.begin()));
  // The file grows from 1024 on: page 1 is its own key header.
  EXPECT_EQ(std::filesystem::file_size(MailboxFile(1)), 1024u);
}

TEST_F(MailboxFileTest, UserAddedUnderTheRealCipherLogsInWithItsPassword) {
  PostOfficeSetup setup;
  // A root key of kind 2 makes the whole chain enciphered: dirvault under the root and each
  // mailbox under dirvault.
  setup.root_key = TestKeyRecord(2, 7);
  Open(setup);
  admin().AddLocalUser("Smith, John", "Secret1").AddLocalUser("Brown, Ann", "other");
  // The upkeep's session is closed first, so the logins below see what is in the files and nothing
  // held in memory.
  Close();
  Session* user = CreateSession(builder_->directory().c_str());
  // The name is found first-last as well as last-first, and the password matches without regard to
  // case.
  EXPECT_EQ(LoginSession(user, "John Smith", "SECRET1"), err::kOk);
  LogoutSession(user);
  // Secret1 is a valid password, but it belongs to the other user.
  EXPECT_EQ(LoginSession(user, "Brown, Ann", "Secret1"), err::kWrongPassword);
  DeleteSession(user);
  // Each mailbox file has a key of its own: the same layout, other bytes.
  EXPECT_NE(FileBytes("usr00001").substr(0, 512), FileBytes("usr00002").substr(0, 512));
}

// One change of the directory in a table of them.
struct Change {
  char op;  // 'L', 'R', 'P', 'A' add; 'n' rename; 'd' delete
  std::string name;
  std::string argument;  // the address of an add, the new name of a rename
};

class ChainTest : public UpkeepTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The test parameter picks one of two ways to the same start. When true, the entries are written
  // while Open builds the post office, before the upkeep has read anything; when false, they are
  // added once it is open.
  void SetUp() override {
    // The same four entries to begin with: written directly, with a
    // two-level letter index, or added through the upkeep.
    const std::vector<std::string> first = {"Adams, Amy", "Baker, Bo", "Smith, Sam", "Smythe, Al"};
    const bool letter_index = GetParam();
    Open({}, {}, [&] {
      // Without a letter index there is nothing to write here; the entries follow after Open.
      if (!letter_index) return;
      DirectoryWriter writer(*builder_);
      for (const std::string& name : first) {
        EntryValues entry;
        entry.name = name;
        writer.Add(entry);
      }
      writer.LetterIndex(true).Administrator(0).Write();
    });
    if (!letter_index) {
      for (const std::string& name : first) admin().AddLocalUser(name, "");
    }
  }

  void Apply(const Change& c) {
    // Names the change in the output of a failure, as the whole table runs through this one
    // function.
    SCOPED_TRACE(std::string(1, c.op) + " " + c.name);
    switch (c.op) {
      case 'n': EXPECT_EQ(SetText(c.name, kDirName, c.argument), err::kOk); break;
      case 'd': EXPECT_EQ(Delete(c.name), err::kOk); break;
      // For an add, op is itself the kind of entry, and the argument is its address, empty for a
      // local user.
      default: EXPECT_EQ(admin().TryAdd(c.name, c.op, "", c.argument), err::kOk); break;
    }
    // Audited after each change and not just at the end, so damage is tied to the change that
    // caused it and cannot be hidden by a later one.
    const DirectoryAudit audit = Audit();
    EXPECT_EQ(audit.problems, std::vector<std::string>{});
  }
};

TEST_P(ChainTest, ChangesKeepTheChainSortedAndTheIndexesConsistent) {
  // The order matters, as later changes use the names earlier ones leave. Renaming Aaron to Zeta,
  // Zed moves an entry from one end of the chain to the other, while Brown, Bob to Brown, Bobby
  // leaves it in its place. BRANCH is deleted while Jones, Ann still links to it, and smith, jane
  // has to sort among names in capitals.
  const std::vector<Change> changes = {
      {'L', "Smith, John", ""},      {'L', "smith, jane", ""},     {'P', "BRANCH", ""},
      {'R', "Jones, Ann", "BRANCH"}, {'L', "Aaron", ""},           {'n', "Smith, John", "Smith, Jon"},
      {'n', "Aaron", "Zeta, Zed"},   {'d', "smith, jane", ""},     {'L', "Brown, Bob", ""},
      {'n', "Brown, Bob", "Brown, Bobby"}, {'A', "Boss", "Smith, Jon"}, {'d', "BRANCH", ""},
      {'L', "Smith, Al", ""},        {'n', "Smythe, Al", "Adamson, Al"}, {'d', "Zeta, Zed", ""},
      {'L', "Abel", ""},
  };
  for (const Change& c : changes) Apply(c);

  // 4 entries at the start, 9 added and 3 deleted leave 10. The comma sorts before letters, so
  // Adams, Amy comes before Adamson, Al.
  const std::vector<std::string> expected = {"Abel",         "Adams, Amy", "Adamson, Al", "Baker, Bo",
                                            "Boss",         "Brown, Bobby", "Jones, Ann", "Smith, Al",
                                            "Smith, Jon",   "Smith, Sam"};
  EXPECT_EQ(Audit().Names(), expected);

  // Every entry is found by its name, in either order, and by its number.
  for (const AuditedEntry& entry : Audit().entries) {
    // The audit reads the chain itself and the lookup goes through an index, so equal positions
    // show that the two agree.
    EXPECT_EQ(FindEntry(dir(), kDirName, entry.name.c_str(), find_mode::kExact), entry.dbp) << entry.name;
    EXPECT_EQ(FindEntry(dir(), kDirNumber, &entry.number, find_mode::kExact), entry.dbp) << entry.name;
  }
  // The post office's removal made its remote user a plain one, addressed
  // by the office's name.
  EXPECT_EQ(Text("Jones, Ann", kDirAddress), "BRANCH");
  EXPECT_EQ(Number("Jones, Ann", kDirLetter), 'R');
}

// Bool gives false and true, so the whole run of changes is made once without a letter index at
// the start and once with it.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutLetterIndex, ChainTest, ::testing::Bool());

// Bad input: each refusal gives its code and changes nothing on disk.
struct Refusal {
  const char* what;
  // Held as a function so that it runs inside the loop, between the two readings of the file, and
  // not while the table is being built.
  std::function<EngineError()> call;
  EngineError code;
};

class RefusalTest : public UpkeepTest {
 protected:
  void SetUp() override {
    Open();
    // One local user and one post office: names to collide with, and an entry of each kind for the
    // changes of address and password. They get numbers 1 and 2.
    admin().AddLocalUser("Smith, John", "pw").AddPostOffice("BRANCH");
  }
};

TEST_F(RefusalTest, BadInputIsRefusedWithItsCodeAndNothingWritten) {
  const std::string long_name(130, 'a');
  // 120 + 5 + 140 = 265 characters as typed, though the name between the blanks has just five. The
  // length is thus tested on the typed text, before the blanks go.
  const std::string typed_too_long = std::string(120, ' ') + "Brown" + std::string(140, ' ');
  // Lengths in the names of the cases count the closing zero: a comment of 127 characters needs
  // 128 bytes and is refused.
  const std::vector<Refusal> refusals = {
      {"a name of 128 bytes", [&] { return admin().TryAdd(long_name, 'L'); }, err::kTooLong},
      {"a typed name over 255", [&] { return admin().TryAdd(typed_too_long, 'L'); }, err::kTooLong},
      {"a comment of 128 bytes", [&] { return admin().TryAdd("Brown", 'L', std::string(127, 'c')); },
       err::kTooLong},
      {"an address of 128 bytes",
       [&] { return admin().TryAdd("Brown", 'R', "", std::string(127, 'x')); }, err::kTooLong},
      {"the text beside a link",
       [&] { return admin().TryAdd("Brown", 'R', "", "BRANCH " + std::string(127, 'x')); },
       err::kTooLong},
      {"a password of 64", [&] { return admin().TryAdd("Brown", 'L', "", "", std::string(64, 'p')); },
       err::kTooLong},
      {"the same name in capitals", [&] { return admin().TryAdd("SMITH, JOHN", 'R'); },
       err::kDuplicateName},
      {"the same name first-last", [&] { return admin().TryAdd("john smith", 'L'); },
       err::kDuplicateName},
      {"no name", [&] { return admin().TryAdd("  ", 'L'); }, err::kFailure},
      {"an address for a local user", [&] { return admin().TryAdd("Brown", 'L', "", "BRANCH"); },
       err::kFailure},
      {"a rename onto another entry", [&] { return SetText("BRANCH", kDirName, "smith,john"); },
       err::kDuplicateName},
      {"a rename of 128 bytes", [&] { return SetText("BRANCH", kDirName, long_name); },
       err::kTooLong},
      {"a comment of 128", [&] { return SetText("BRANCH", kDirComment, std::string(127, 'c')); },
       err::kTooLong},
      {"an address of 128 for a post office",
       [&] { return SetText("BRANCH", kDirAddress, std::string(127, 'c')); }, err::kTooLong},
      {"a local user's address", [&] { return SetText("Smith, John", kDirAddress, "BRANCH"); },
       err::kFailure},
      {"an empty password for a local user",
       [&] { return SetText("Smith, John", kDirPassword, ""); }, err::kFailure},
      {"a password of 64 characters",
       [&] { return SetText("Smith, John", kDirPassword, std::string(64, 'p')); }, err::kTooLong},
      {"too little disk",
       [&] {
         faults_.SetDiskFree(8191);
         // Kept in a variable so the free space can be put back before returning; otherwise the
         // low figure would stay in force for whatever runs next.
         const EngineError code = admin().TryAdd("Brown", 'L');
         faults_.SetDiskFree(std::uint64_t{1} << 32);
         return code;
       },
       err::kNoDiskSpace},
  };
  // Read once for the whole table, since no refusal may leave a new mailbox file behind or remove
  // one.
  const std::vector<std::string> files = FilesOf(dir_.path());
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    // Read again for each case, so a failure points to the call that wrote.
    const std::string before = FileBytes("dirvault");
    EXPECT_EQ(refusal.call(), refusal.code);
    EXPECT_EQ(FileBytes("dirvault"), before);
    EXPECT_EQ(FilesOf(dir_.path()), files);
  }
  // The bytes on disk were compared above; this shows that the directory can still be read and
  // holds the two first entries alone.
  EXPECT_EQ(Audit().Names(), (std::vector<std::string>{"BRANCH", "Smith, John"}));
}

// The counts at their limits: adding one more is fatal, before anything
// is written.
TEST_F(RefusalTest, TooManyRemoteEntriesOrPostOfficesIsFatal) {
  struct Limit {
    char kind;
    DBP word;
    // The low part of a count, kept in the header in 16 bits; what exceeds 65,535 is in the post
    // office record. The limit for remote entries is split that way: 65,535 + 427,679 = 493,214.
    std::uint16_t word_value;
    std::uint32_t above;  // the post office record's count above 65,535
    EngineError code;
  };
  // An alias counts as a remote entry, so 'A' meets the same limit and code as 'R'. Post offices
  // have a limit of their own at 65,535, with no part above it.
  for (const Limit& limit : {Limit{'R', header::kRemoteCount, 0xFFFF, 493214 - 65535, err::kTooManyRemoteUsers},
                             Limit{'A', header::kRemoteCount, 0xFFFF, 493214 - 65535, err::kTooManyRemoteUsers},
                             Limit{'P', header::kPostOfficeCount, 0xFFFF, 0, err::kTooManyPostOffices}}) {
    SCOPED_TRACE(limit.kind);
    Reopen();
    PageTable& dirvault = *session()->post_office_table();
    {
      // The counts are set by hand in an update of their own, which is committed and closed before
      // the add begins, as reaching the limit with real entries would take far too long.
      UpdateScope update(dirvault);
      dirvault.WriteWord(limit.word, limit.word_value);
      if (limit.above != 0) dirvault.WriteLong(PostOfficeBuilder::kPostOfficeRecord + 82, limit.above);
      update.Commit();
    }
    // Read after the commit, so the counts just set are part of the picture and only the add can
    // make a difference.
    const std::string before = FileBytes("dirvault");
    EXPECT_EQ(FatalCode([&] { admin().TryAdd("Brown", limit.kind); }), limit.code);
    EXPECT_EQ(FileBytes("dirvault"), before);
    // 3 is the number after Smith, John and BRANCH, so this is the mailbox file the refused add
    // would have made.
    EXPECT_FALSE(Exists("usr00003"));
    Reopen();
    {
      // Puts the true counts back before the next case. A post office counts as a remote entry
      // too, so 1 is right for whichever word was changed.
      UpdateScope update(*session()->post_office_table());
      session()->post_office_table()->WriteWord(limit.word, 1);  // BRANCH alone
      session()->post_office_table()->WriteLong(PostOfficeBuilder::kPostOfficeRecord + 82, 0);
      update.Commit();
    }
  }
  // One below the limit is still taken.
  Reopen();
  {
    UpdateScope update(*session()->post_office_table());
    session()->post_office_table()->WriteWord(header::kRemoteCount, 0xFFFF);
    // 65,535 + 427,678 = 493,213, one less than the count that was refused above.
    session()->post_office_table()->WriteLong(PostOfficeBuilder::kPostOfficeRecord + 82, 493213 - 65535);
    update.Commit();
  }
  EXPECT_EQ(admin().TryAdd("Brown", 'R'), err::kOk);
}

}  // namespace
}  // namespace po::test

namespace po::test {
namespace {

// The directory as a program reads it, entry by entry.
std::vector<std::string> ReadDirectory(const std::string& directory, const PostOfficeSetup& office) {
  // Uses a session of its own and the flat calls alone, so the result is what a program would see
  // and not the upkeep's view.
  Session* session = CreateSession(directory.c_str());
  EXPECT_EQ(LoginSession(session, office.name.c_str(), office.password.c_str()), err::kOk);
  EngineObject* cursor = OpenObject(session, nullptr, object_type::kDirectory);
  std::vector<std::string> rows;
  // An id of 0 ends the walk, and an empty directory gives 0 at once.
  for (std::uint32_t id = FirstEntry(cursor); id != 0; id = NextEntry(cursor)) {
    std::string row;
    for (AttributeCode code : {kDirName, kDirComment, kDirAddress, kDirLinkedText}) {
      // Zeroed for each attribute, so one that yields nothing adds an empty field and not the text
      // of the one before.
      char text[256] = {};
      GetAttribute(cursor, code, text, sizeof text);
      row += std::string(text) + "|";
    }
    for (AttributeCode code : {kDirFlags, kDirLetter}) {
      // The size of the variable is passed along, so attributes of 16 and of 32 bits are read in
      // separate loops.
      std::uint16_t word = 0;
      GetAttribute(cursor, code, &word, sizeof word);
      row += std::to_string(word) + "|";
    }
    for (AttributeCode code : {kDirNumber, kDirLoginDate}) {
      std::uint32_t value = 0;
      GetAttribute(cursor, code, &value, sizeof value);
      row += std::to_string(value) + "|";
    }
    rows.push_back(row);
  }
  std::uint32_t count = CountEntries(cursor);
  // The count is stored apart from the entries; as a last row it is compared along with them.
  rows.push_back("count " + std::to_string(count));
  // Closed from the inside out: the cursor belongs to the session, which is logged out before it
  // is deleted.
  CloseObject(cursor);
  LogoutSession(session);
  DeleteSession(session);
  return rows;
}

using CrossCheckTest = UpkeepTest;

// The same directory made through the upkeep and written directly from the
// stored format reads the same.
TEST_F(CrossCheckTest, TheUpkeepMakesWhatTheDirectWriterWrites) {
  Open();
  // The order of the adds gives the numbers: Smith, John 1, BRANCH 2, Jones, Ann 3, Doe, Jim 4 and
  // Boss 5. The entries written directly below must repeat them.
  admin().AddLocalUser("Smith, John", "", "Sales").AddPostOffice("BRANCH", "C:\\BR");
  admin().AddRemoteUser("Jones, Ann", "BRANCH").AddRemoteUser("Doe, Jim", "jim@x").AddAlias("Boss", "Smith, John");
  Close();

  TempDir other;
  PostOfficeBuilder written(other.path());
  written.Build();
  DirectoryWriter writer(written);
  // The numbers and flags are written out here by hand and not taken from the upkeep, so that the
  // two directories are made independently.
  auto plan = [](const char* name, std::uint16_t flags, std::int32_t number) {
    EntryValues entry;
    entry.name = name;
    entry.flags = flags;
    entry.number = number;
    entry.password = std::nullopt;
    return entry;
  };
  EntryValues smith = plan("Smith, John", 0x0080, 1);
  smith.comment = "Sales";
  EntryValues branch = plan("BRANCH", 0x0097, 2);
  branch.address = "C:\\BR";
  EntryValues jones = plan("Jones, Ann", 0x800D, 3);
  // Links go by number: 2 is BRANCH for Jones, Ann, and 1 further down is Smith, John for Boss.
  // Both linked entries have the 0x8000 flag; Doe, Jim has a plain address and goes without it.
  jones.linked_number = 2;
  EntryValues doe = plan("Doe, Jim", 0x0005, 4);
  doe.address = "jim@x";
  EntryValues boss = plan("Boss", 0x8045, 5);
  boss.linked_number = 1;
  writer.Add(smith).Add(branch).Add(jones).Add(doe).Add(boss).Administrator(0).Write();

  // Each directory is opened with the name and password of its own setup. The rows hold attributes
  // as read and no file positions, so the two files may be laid out differently and still match.
  EXPECT_EQ(ReadDirectory(dir_.path(), builder_->setup()), ReadDirectory(other.path(), written.setup()));
}

}  // namespace
}  // namespace po::test
