// The address list of a message being composed on a built post office:
// display forms, adding from the directory, folders, boards and public
// lists, resolving the addresses of another message, deleting, and the
// recipient list kept in step.

#include "tests/messages/addressed_message.h"
#include "tests/support/gone_participant.h"

namespace po::test {
namespace {

// Adds addresses to a message being composed and, after each step, checks the display texts, the
// recipient list and the fields of the record underneath. AddFrom finds an entry by name and adds
// it, so one call changes record and recipient list together; an add refused for lack of room must
// change neither. ResolveTest takes its addresses from a second record and hands them to Add on
// the composed message's list. Ids are positions from 1, with 0 for none, and Find, First, Next
// and SetCurrent move the one current address that GetAttribute and Delete work on.
TEST_F(AddressListTest, DisplayFormsOfNamesAliasesAndRoutes) {
  ASSERT_EQ(AddFrom(object_type::kDirectory, kBrown, 8), err::kOk);
  EXPECT_EQ(recipients_->Current(), 1u) << "the first added is current";
  ASSERT_EQ(AddFrom(object_type::kDirectory, kFar, 0x800), err::kOk);
  ASSERT_EQ(AddFrom(object_type::kDirectory, kAlias, 0x20000), err::kOk);
  EXPECT_EQ(recipients_->Current(), 3u) << "after an add to a list of two the third is current";
  EXPECT_EQ(Displays(), (std::vector<std::string>{"Cy Brown", "Away Far at BRANCH", "Ann Jones (Annie)"}));
  // Far is the only one of the three shown with a route, so it has to be current before the route
  // is read.
  recipients_->SetCurrent(2);
  char route[32] = {};
  ASSERT_NE(recipients_->GetAttribute(0x8000, route, sizeof route), nullptr);
  EXPECT_STREQ(route, "BRANCH");
  EXPECT_EQ(recipients_->GetAttribute(Adr::kDisplayName, nullptr, 0), nullptr) << "no buffer, no answer";
  // Duplicates are judged by user, not by name text or kind: Annie came in under 0x20000 and Jones
  // is tried under 8, Brown came in under 8 and is tried under 0x800. Both are refused and the
  // count stays 3.
  EXPECT_EQ(AddFrom(object_type::kDirectory, kJones, 8), err::kDuplicateName) << "named through her alias";
  EXPECT_EQ(AddFrom(object_type::kDirectory, kBrown, 0x800), err::kDuplicateName) << "one user under two kinds";
  EXPECT_EQ(recipients_->Count(), 3u);
  EXPECT_TRUE(IsRecipient(jones_));
  EXPECT_TRUE(IsRecipient(branch_)) << "a remote user is reached through the mailbox of its post office";
}

TEST_F(AddressListTest, FindsByNameInLogInForm) {
  ASSERT_EQ(AddFrom(object_type::kDirectory, kJones, 8), err::kOk);
  ASSERT_EQ(AddFrom(object_type::kDirectory, kBrown, 8), err::kOk);
  // Starting from address 1 makes the move visible; Brown, added last, could otherwise be current
  // already.
  recipients_->SetCurrent(1);
  // The search text is surname first and in lower case while the address displays as "Cy Brown",
  // so the match follows neither the displayed word order nor its case.
  EXPECT_EQ(recipients_->Find(Adr::kName, "brown, cy", find_mode::kExact), 2u);
  EXPECT_EQ(recipients_->Current(), 2u);
  EXPECT_EQ(recipients_->Find(Adr::kName, "Nobody", find_mode::kExact), 0u);
  EXPECT_EQ(recipients_->Current(), 2u) << "a failed find leaves the current address";
  // Longer than the 126 characters of the longest name a field holds, so no address can match and
  // the answer is 0 as for any other miss.
  const std::string too_long(200, 'x');
  EXPECT_EQ(recipients_->Find(Adr::kName, too_long.c_str(), find_mode::kExact), 0u);
}

TEST_F(AddressListTest, FoldersBoardsAndPublicListsAreAddressedWithTheirRecipients) {
  // Jones goes in before Team, so she is already a recipient when the list is expanded and it adds
  // only Brown: 1 + 1 + 1 + 1 = 4 recipients.
  ASSERT_EQ(AddFrom(object_type::kDirectory, kJones, 8), err::kOk);
  ASSERT_EQ(AddFrom(object_type::kFolders, kFolderTitle, 256), err::kOk);
  ASSERT_EQ(AddFrom(object_type::kBulletinBoards, kBoardTitle, 512), err::kOk);
  EXPECT_EQ(AddFrom(object_type::kBulletinBoards, kBoardTitle, 512), err::kDuplicateName);
  ASSERT_EQ(AddFrom(object_type::kPublicLists, kTeam, 0x2000), err::kOk);
  EXPECT_EQ(Displays(), (std::vector<std::string>{"Ann Jones", "Kept", "General", "Team"}));
  EXPECT_TRUE(IsRecipient(brown_)) << "the list's participants are recipients";
  EXPECT_EQ(parlist().Count(), 4u) << "Jones, the folder, the board and Brown; Jones only once";

  // Deleting the list takes its participants' recipients with it, but not
  // the recipient Jones is through her own address... (she was skipped in
  // the expansion, so her one recipient goes with the list's participants).
  ASSERT_EQ(recipients_->Find(Adr::kName, kTeam, find_mode::kExact), 4u);
  EXPECT_EQ(recipients_->Delete(), err::kOk);
  EXPECT_FALSE(IsRecipient(brown_));
  EXPECT_EQ(recipients_->Count(), 3u);
  // The deleted address was the last of four, and the current one is now 1, not its neighbour 3.
  // The board therefore has to be found again before the next delete.
  EXPECT_EQ(recipients_->Current(), 1u);
  ASSERT_EQ(recipients_->Find(Adr::kName, kBoardTitle, find_mode::kExact), 3u);
  EXPECT_EQ(recipients_->Delete(), err::kOk);
  EXPECT_EQ(Displays(), (std::vector<std::string>{"Ann Jones", "Kept"}));
}

TEST_F(AddressListTest, DeletingAPublicListHandlesEveryParticipantThoughOneIsGoneFromTheDirectory) {
  // "Gone, Guy" sorts between Brown and Jones: a walk that stopped at him
  // would leave Jones behind as a recipient no address names.
  ASSERT_EQ(AddGoneParticipant(dir_.path(), builder_->setup(), kTeam, "Gone, Guy", 9001), "");
  // The session from SetUp read the lists before the participant was put in; a new log-in is
  // needed for the expansion to meet him.
  StartMessage();

  // Far stands outside the list and is reached through the mailbox of BRANCH. That recipient must
  // survive the delete: 3 - 2 = 1.
  ASSERT_EQ(AddFrom(object_type::kDirectory, kFar, 8), err::kOk);
  ASSERT_EQ(AddFrom(object_type::kPublicLists, kTeam, 0x2000), err::kOk);
  EXPECT_TRUE(IsRecipient(jones_));
  EXPECT_TRUE(IsRecipient(brown_));
  ASSERT_EQ(parlist().Count(), 3u) << "Far, Brown and Jones; nobody for the gone participant";

  ASSERT_EQ(recipients_->Find(Adr::kName, kTeam, find_mode::kExact), 2u);
  // The failure is reported after the whole walk, not in place of it. A caller must not read this
  // result as "nothing was deleted": both known participants and the list's own address are gone.
  EXPECT_EQ(recipients_->Delete(), err::kFailure) << "a participant the directory does not know";
  EXPECT_FALSE(IsRecipient(jones_));
  EXPECT_FALSE(IsRecipient(brown_));
  EXPECT_EQ(parlist().Count(), 1u);
  EXPECT_EQ(Displays(), (std::vector<std::string>{"Away Far at BRANCH"})) << "the list's address is gone";
}

TEST_F(AddressListTest, DeletingARoutedAddressTakesItsRouteAndRecipient) {
  ASSERT_EQ(AddFrom(object_type::kDirectory, kFar, 8), err::kOk);
  ASSERT_EQ(AddFrom(object_type::kDirectory, kBrown, 8), err::kOk);
  // Delete works on the current address. With Brown behind Far, the test also shows that removing
  // Far's name and route leaves the next address whole.
  recipients_->SetCurrent(1);
  EXPECT_EQ(recipients_->Delete(), err::kOk);
  EXPECT_EQ(Displays(), (std::vector<std::string>{"Cy Brown"}));
  EXPECT_FALSE(IsRecipient(branch_));
  // Only the author's route is left: sending through BRANCH put this post
  // office on it.
  std::uint32_t position = 32;
  // FindField searches from `position` and moves it past the field it finds, so repeated calls
  // walk the record. The start value 32 is the size of a record's header.
  const std::uint32_t author = record().FindField(field_code::kAuthor, &position);
  EXPECT_EQ(RouteAfter(record(), author), (std::vector<std::string>{"HEADOFFICE"}));
  // From the start again, the first route field found is the author's; the second search goes on
  // behind it and would meet one left over from Far.
  position = 32;
  record().FindField(field_code::kRoute, &position);
  EXPECT_EQ(record().FindField(field_code::kRoute, &position), 0u) << "no route field of Far is left behind";
}

TEST_F(AddressListTest, TheFactoryOpensAuthorRecipientsAndUndeliveredLists) {
  Object author(OpenObject(session_.get(), message_.get(), object_type::kAuthor));
  ASSERT_NE(author, nullptr);
  EXPECT_EQ(author->Count(), 1u);
  char text[64] = {};
  ASSERT_NE(author->GetAttribute(Adr::kDisplayName, text, sizeof text), nullptr);
  EXPECT_STREQ(text, "John Smith");
  ASSERT_EQ(AddFrom(object_type::kFolders, kFolderTitle, 256), err::kOk);
  EXPECT_EQ(recipients_->Count(), 1u) << "a message not stored yet lists its folders";
  // For this message kAddressList opens the undelivered list, which is empty rather than null
  // before anything has been sent.
  Object undelivered(OpenObject(session_.get(), message_.get(), object_type::kAddressList));
  ASSERT_NE(undelivered, nullptr);
  EXPECT_EQ(undelivered->Count(), 0u);
  // The addresses live in the message's record, not in a list object, so a list opened separately
  // counts the folder that was added through recipients_.
  Object chosen(OpenAddressList(message_.get(), address_kind::kFolder));
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->Count(), 1u);
  EXPECT_EQ(OpenObject(session_.get(), nullptr, object_type::kAuthor), nullptr) << "no message, no list";
}

TEST_F(AddressListTest, ARecordThatFillsUpKeepsNoHalfAddressNorRecipient) {
  int refused = 0;
  // Far needs two fields, a name and a route. As item titles are freed one by one, some tries have
  // room for the first but not the second, and the add must then take the name out again.
  const std::int16_t result = AddAsRoomIsFreed([&] { return AddFrom(object_type::kDirectory, kFar, 8); }, [&] {
    ++refused;
    EXPECT_EQ(record().FindField(field_code::kTo), 0u) << "no half address after " << refused;
    EXPECT_EQ(parlist().Count(), 0u);
  });
  // AddAsRoomIsFreed gives up after 20 tries. Ending in kOk also shows that refused adds leave no
  // bytes behind, which would eat up the room each try frees.
  EXPECT_EQ(result, err::kOk);
  EXPECT_GT(refused, 3) << "the name fitted before its route did";
  EXPECT_EQ(Displays(), (std::vector<std::string>{"Away Far at BRANCH"}));
}

TEST_F(AddressListTest, APublicListThatDoesNotFitLeavesNeitherItsAddressNorItsRecipients) {
  // Brown is handed to the recipients directly; Far, reached through
  // BRANCH, is written as an address with its route, which may not fit.
  ASSERT_EQ(ListBuilder(dir_.path(), "HEADOFFICE", "Secret").AddPublicList("Mixed", {kBrown, kFar}), err::kOk);
  // Mixed was written after the last log-in, so a new session has to read the lists before AddFrom
  // can find it.
  StartMessage();

  int refused = 0;
  const std::int16_t result =
      AddAsRoomIsFreed([&] { return AddFrom(object_type::kPublicLists, "Mixed", 0x2000); }, [&] {
        ++refused;
        // A refusal has three places to clear: the list's own address under 0x2000, Far's address
        // under kTo, and the recipient list, where Brown may already stand although he gets no
        // address field of his own.
        EXPECT_EQ(record().FindField(0x2000), 0u) << "no list address after " << refused;
        EXPECT_EQ(record().FindField(field_code::kTo), 0u);
        EXPECT_EQ(parlist().Count(), 0u) << "no recipient after " << refused;
      });
  EXPECT_EQ(result, err::kOk);
  EXPECT_GT(refused, 3) << "the list's address fitted before Far's did";
  EXPECT_TRUE(IsRecipient(brown_));
  EXPECT_EQ(Displays(), (std::vector<std::string>{"Mixed", "Away Far at BRANCH"}));
}

// A received message whose addresses another list resolves.
class ResolveTest : public AddressListTest {
 protected:
  void SetUp() override {
    AddressListTest::SetUp();
    received_ = std::make_shared<HeadBuf>(session_.get(), 0, 0);
  }
  // The received message's address of `kind`, `name` and route, as the
  // current address of a list over it.
  std::unique_ptr<Adr> Source(std::uint32_t kind, const std::string& name, const std::vector<std::string>& route,
                              const std::string& alias = "") {
    received_ = std::make_shared<HeadBuf>(session_.get(), 0, 0);
    // The order matters: an address's hops and alias are the fields that follow it, so they are
    // appended straight after the name.
    EXPECT_TRUE(received_->AppendField(kind, name.c_str()));
    for (const std::string& hop : route) {
      EXPECT_TRUE(received_->AppendField(field_code::kRoute, hop.c_str()));
    }
    if (!alias.empty()) {
      EXPECT_TRUE(received_->AppendField(field_code::kAlias, alias.c_str()));
    }
    auto source = std::make_unique<Adr>(message_.get(), received_, address_kind::kNewRecipients);
    // Add takes the source's current address, here the last one in the record.
    source->SetCurrent(source->Count());
    return source;
  }
  // `kind` is what the address is in the received record, `as_kind` what it is added as. They need
  // not agree: Cy Brown below comes in as 0x800 and is added as 8.
  std::int16_t Resolve(std::uint32_t kind, const std::string& name, const std::vector<std::string>& route,
                       std::uint32_t as_kind = 8, const std::string& alias = "") {
    std::unique_ptr<Adr> source = Source(kind, name, route, alias);
    return list().Add(source.get(), as_kind, nullptr);
  }
  std::shared_ptr<HeadBuf> received_;
};

TEST_F(ResolveTest, LocalAndRoutedAddressesResolve) {
  struct Case {
    std::uint32_t kind;
    std::string name;
    // Routed HEADOFFICE, ELSEWHERE, Cy Brown resolves to the local user and shows no route, while
    // Pat Remote through BRANCH keeps his.
    std::vector<std::string> route;
    // A known alias rescues a name the directory lacks: "No Such" resolves with Annie and is
    // kUnknownUser without her.
    std::string alias;
    EngineError result;
    // Empty when nothing may be added. That is not the same as an error: the unknown board answers
    // kOk and still adds no address.
    std::string shown;
  } cases[] = {
      {8, "No Such", {}, kAlias, err::kOk, "Ann Jones (Annie)"},
      {8, "Ann Jones", {}, "", err::kDuplicateName, ""},
      {0x800, "Cy Brown", {"HEADOFFICE", "ELSEWHERE"}, "", err::kOk, "Cy Brown"},
      {8, "No Such", {}, "", err::kUnknownUser, ""},
      {8, "Pat Remote", {"BRANCH"}, "", err::kOk, "Pat Remote at BRANCH"},
      {8, "Pat Remote", {"BRANCH"}, "", err::kDuplicateName, ""},
      {8, "Pat Remote", {"NOWHERE"}, "", err::kUnknownUser, ""},
      {0x200, "No Board", {}, "", err::kOk, ""},
      {0x400, "No List", {}, "", err::kUnknownUser, ""},
  };
  // The cases share one list and depend on their order. Ann Jones is a duplicate because the first
  // case brought her in through her alias, and the second Pat Remote because of the first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t before = recipients_->Count();
    EXPECT_EQ(Resolve(c.kind, c.name, c.route, 8, c.alias), c.result);
    if (c.shown.empty()) {
      EXPECT_EQ(recipients_->Count(), before) << "nothing added";
    } else {
      EXPECT_EQ(recipients_->Count(), before + 1);
      EXPECT_EQ(recipients_->Current(), before + 1);
      EXPECT_EQ(Display(), c.shown);
    }
  }
  EXPECT_TRUE(IsRecipient(branch_));
}

TEST_F(ResolveTest, AnAuthorIsAddedAsAToUser) {
  std::unique_ptr<Adr> source = Source(field_code::kAuthor, "Cy Brown", {});
  // The source list was opened for new recipients, so it is switched to authors before Add reads
  // its current address.
  source->SetSelector(address_kind::kAuthorSelector);
  ASSERT_EQ(list().Add(source.get(), address_kind::kAuthor, nullptr), err::kOk);
  std::uint32_t kind = 0;
  // Reads back the kind that was stored, which is kTo although Add was asked for kAuthor.
  ASSERT_NE(recipients_->GetAttribute(0x40000006, &kind, sizeof kind), nullptr);
  EXPECT_EQ(kind, address_kind::kTo);
  EXPECT_TRUE(IsRecipient(brown_));
}

TEST_F(ResolveTest, AddRouteAddsAHopOnce) {
  const std::string hop = "RELAY";
  ASSERT_TRUE(list().AddRoute(&hop));
  // True means the route holds the hop, not that one was added: the repeat and the null both
  // succeed, and RELAY still stands there once, before HEADOFFICE.
  ASSERT_TRUE(list().AddRoute(&hop));
  ASSERT_TRUE(list().AddRoute(nullptr));
  std::uint32_t position = 32;
  const std::uint32_t author = record().FindField(field_code::kAuthor, &position);
  EXPECT_EQ(RouteAfter(record(), author), (std::vector<std::string>{"RELAY", "HEADOFFICE"}));
}

TEST_F(ResolveTest, AFullRecordRefusesWithoutHalfAnAddress) {
  std::int16_t result = err::kOk;
  int added = 0;
  // `added` counts tries, the refused one included, because the increment runs before the result
  // is tested. If number 57 is refused, `added` is 58 and the 57 addresses 0 to 56 are stored.
  for (; added < 200 && result == err::kOk; ++added) {
    // The number keeps every name new; a repeated one would end the loop as a duplicate long
    // before the record is full.
    result = Resolve(8, "Remote Number " + std::to_string(added), {"BRANCH"});
  }
  EXPECT_EQ(result, err::kFull);
  ASSERT_EQ(parlist().Count(), 1u) << "BRANCH carries them all";
  // First makes the single recipient current, so that current_node has a node to give. That node
  // carries one use for each address reached through BRANCH.
  parlist().First();
  EXPECT_EQ(UseCount::Of(*parlist().current_node()).uses, added - 1) << "no use is left for the refused address";
  const std::uint32_t count = recipients_->Count();
  EXPECT_EQ(count, static_cast<std::uint32_t>(added - 1));
  // Every address left has its whole route.
  for (std::uint32_t id = recipients_->First(); id != 0; id = recipients_->Next()) {
    EXPECT_NE(Display().find(" at BRANCH"), std::string::npos) << Display();
  }
}

TEST_F(ResolveTest, BadAddressTextsAreRefusedSafely) {
  struct Case {
    // Names the case in failure messages, since the name itself may be empty or 126 letters long.
    const char* what;
    std::string name;
    std::vector<std::string> route;
    std::int16_t result;
  };
  const Case cases[] = {
      {"the longest name a field holds", std::string(126, 'n'), {}, err::kUnknownUser},
      {"the longest hop a field holds", "Pat Remote", {std::string(126, 'h')}, err::kUnknownUser},
      {"routes naming unknown post offices", "Pat Remote", {"NOWHERE", "ALSO UNKNOWN"}, err::kUnknownUser},
      {"an empty name", "", {}, err::kUnknownUser},
  };
  for (const Case& c : cases) {
    // Source expects every AppendField to succeed, so these texts stop at 126 characters, the
    // longest that get as far as Add.
    EXPECT_EQ(Resolve(8, c.name, c.route), c.result) << c.what;
    EXPECT_EQ(recipients_->Count(), 0u) << c.what;
    EXPECT_EQ(parlist().Count(), 0u) << c.what;
  }
  // An address of no name with an alias field resolves through the alias,
  // as a name the directory does not know would.
  EXPECT_EQ(Resolve(8, "", {}, 8, kAlias), err::kOk);
  EXPECT_TRUE(IsRecipient(jones_));
  EXPECT_EQ(Displays(), (std::vector<std::string>{"Ann Jones (Annie)"}));
}

}  // namespace
}  // namespace po::test
