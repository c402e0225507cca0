/*
 * Builds a populated post office from a plan, mostly through the engine's flat calls, and holds
 * the demo plans. BuildSamplePostOffice writes the blank office and its directory entries, then
 * the public lists and boards as the office, the private lists as their owners, and last the
 * messages as their authors. That order is needed, since participants, logins and recipients refer
 * to what was made before. Helpers answer an empty string on success or a text naming the failed
 * step; the first failure ends the build and leaves the directory half filled. Sessions and
 * objects are held by guards, so early returns release them too.
 */
#include "tests/support/sample_post_office.h"

#include "engine/flat/flat_api.h"
#include "engine/files/page_table.h"
#include "engine/files/user_pt.h"
#include "tests/support/po_admin_builder.h"

namespace po::test {
namespace {

constexpr AttributeCode kNameAttribute = MakeAttribute(kAttrText, 3);

// Ends the login before deleting the session. A guard with a null session does nothing, which
// LogIn relies on after a failure.
struct SessionGuard {
  Session* session = nullptr;
  ~SessionGuard() {
    if (session != nullptr) {
      LogoutSession(session);
      DeleteSession(session);
    }
  }
};

// Guards in one scope close in reverse order, so an object opened under another is closed before
// its parent.
struct ObjectGuard {
  EngineObject* object = nullptr;
  ~ObjectGuard() { CloseObject(object); }
};

std::string Failed(const std::string& call, int code) { return call + " answered " + std::to_string(code); }

// Adds the directory entries `names` to the participants of the current
// list of `lists`.
std::string AddParticipants(Session* session, EngineObject* directory, EngineObject* lists,
                            const SampleList& list) {
  // Opened under `lists`, so the participants are those of the entry that cursor stands on; the
  // caller must have placed it on the right list.
  ObjectGuard participants{OpenObject(session, lists, object_type::kParticipants)};
  if (participants.object == nullptr) return "OpenObject(participants) of " + list.title + " gave none";
  for (const std::string& name : list.participants) {
    // The find also places the directory cursor on the entry, and AddFromObject below takes it
    // from there. A name missing from the directory stops the list at that point, with the earlier
    // participants already added.
    if (FindEntry(directory, kNameAttribute, name.c_str(), find_mode::kExact) == 0) {
      return "FindEntry found no directory entry " + name;
    }
    if (EngineError code = AddFromObject(participants.object, directory, 0, nullptr); code != err::kOk) {
      return Failed("AddFromObject(" + name + " to " + list.title + ")", code);
    }
  }
  return "";
}

// Sets the hidden flag of the current list of `lists`. No engine call sets
// it, so the flag word of the stored record is written here directly, in an
// update of the list's file as the engine would make one.
void HideCurrentList(Session* session, EngineObject* lists, ObjectType type) {
  constexpr DBP kFlagsOffset = 28;
  constexpr std::uint16_t kHidden = 0x0001;
  // Public lists are stored in the post office's own file, private ones in the file of the
  // logged-in user, so the session must belong to the list's owner.
  PageTable* file = type == object_type::kPublicLists ? static_cast<PageTable*>(session->post_office_table())
                                                      : static_cast<PageTable*>(session->user_file());
  const DBP record = CurrentEntry(lists);
  UpdateScope update(*file);
  // The other flags in the word are kept: 0x0004 becomes 0x0005, and a list already hidden stays
  // as it is.
  file->WriteWord(record + kFlagsOffset, file->ReadWord(record + kFlagsOffset) | kHidden);
  // Without the commit the scope would end with the update unfinished.
  update.Commit();
}

// Creates the lists of `type` in the session and fills their participants.
std::string AddLists(Session* session, ObjectType type, const std::vector<SampleList>& lists) {
  // One directory cursor serves all the lists, as each participant is searched for afresh by name.
  ObjectGuard directory{OpenObject(session, nullptr, object_type::kDirectory)};
  ObjectGuard cursor{OpenObject(session, nullptr, type)};
  if (directory.object == nullptr || cursor.object == nullptr) return "OpenObject(lists) gave none";
  for (const SampleList& list : lists) {
    // The new entry becomes the cursor's current one; hiding it and adding its participants both
    // work on that position, so nothing may move the cursor in between.
    if (EngineError code = AddNamedEntry(cursor.object, list.title.c_str()); code != err::kOk) {
      return Failed("AddNamedEntry(" + list.title + ")", code);
    }
    if (list.hidden) HideCurrentList(session, cursor.object, type);
    if (std::string failure = AddParticipants(session, directory.object, cursor.object, list); !failure.empty()) {
      return failure;
    }
  }
  return "";
}

std::string LogIn(const std::string& directory, const std::string& name, const std::string& password,
                  SessionGuard* guard) {
  // The session goes into the caller's guard at once, so a successful login is ended when the
  // caller's scope closes.
  guard->session = CreateSession(directory.c_str());
  if (guard->session == nullptr) return "CreateSession gave none";
  if (EngineError code = LoginSession(guard->session, name.c_str(), password.c_str()); code != err::kOk) {
    // No login took place, so the session is deleted without a logout, and the guard is emptied to
    // keep its destructor from doing either again.
    DeleteSession(guard->session);
    guard->session = nullptr;
    return Failed("LoginSession(" + name + ")", code);
  }
  return "";
}

// Adds the entries through the engine's own upkeep, logged in as the post
// office, as an administrator would; the engine numbers them from 1 in the
// order given. Empty on success, else which add failed.
std::string AddEntries(const PostOfficeBuilder& builder, const SamplePostOfficeSetup& plan) {
  AdminSetup setup;
  setup.name_buckets = plan.name_buckets;
  setup.letter_index = true;
  setup.letter_index_levels = plan.letter_index_levels;
  PostOfficeAdmin admin(builder, setup);
  for (const SampleEntry& entry : plan.entries) {
    EngineError added = admin.TryAdd(entry.name, entry.kind, entry.comment, entry.address, entry.password);
    // Leaves without Finish, as the build is given up here.
    if (added != err::kOk) return Failed("CreateDirectoryEntry of " + entry.name, added);
  }
  admin.Finish();
  return "";
}

}  // namespace

// Works on the inbox of the session's user when `board` is empty, else on the board with exactly
// that title. Only the newest message is addressed, so a caller who wants an earlier one marked
// must call before later ones arrive.
std::string MarkNewestRead(Session* session, const std::string& board) {
  constexpr AttributeCode kReadMark = MakeAttribute(kAttrWord, 13);
  constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);
  const ObjectType type = board.empty() ? object_type::kInbox : object_type::kBulletinBoards;
  ObjectGuard container{OpenObject(session, nullptr, type)};
  if (container.object == nullptr) return "OpenObject(inbox or boards) gave none";
  if (!board.empty() && FindEntry(container.object, kTitle, board.c_str(), find_mode::kExact) == 0) {
    return "no board titled \"" + board + "\"";
  }
  // Opened under the container, so for a board the find above must have placed the cursor first.
  ObjectGuard messages{OpenObject(session, container.object, object_type::kMessages)};
  if (messages.object == nullptr) return "OpenObject(messages) gave none";
  // Moves to the newest message, the one SetAttribute then marks; 0 means the container is empty,
  // which is reported as a failure.
  if (LastEntry(messages.object) == 0) return "the inbox or board holds no message to mark read";
  const std::uint16_t read = 1;
  if (EngineError code = SetAttribute(messages.object, kReadMark, &read); code != err::kOk) {
    return Failed("SetAttribute(read mark)", code);
  }
  return "";
}

namespace {

// An unknown name gives the same "" as an entry without a password, so a misspelt author or reader
// shows up only as a failed login.
std::string PasswordOf(const SamplePostOfficeSetup& plan, const std::string& name) {
  for (const SampleEntry& entry : plan.entries) {
    if (entry.name == name) return entry.password;
  }
  return "";
}

// Packs one part to a byte with the day lowest: Date(5, 3, 7) is 0x070305. Parts are not checked,
// and one above 255 would run into the next byte.
constexpr std::uint32_t Date(int day, int month, int year_byte) {
  return static_cast<std::uint32_t>(day | month << 8 | year_byte << 16);
}
// Same layout with the second lowest: Time(9, 30, 0) is 0x091E00.
constexpr std::uint32_t Time(int hour, int minute, int second) {
  return static_cast<std::uint32_t>(second | minute << 8 | hour << 16);
}

// The position in the returned list matters: the read marks of DemoPostOffice name messages by
// index, and these three are 0 to 2. The -1 in each says that it attaches no earlier message.
std::vector<SampleMessage> DemoMessages() {
  const MessageRecipient elena{"Garcia, Elena"};
  const MessageRecipient robert{"Brown, Robert"};
  SampleMessage figures{"Smith, Mary Ann", {}, -1};
  figures.message.subject = "Quarterly figures";
  figures.message.items = {{1, "Summary", "Sales rose in every region.\r\n"},
                           {3, "Q1.XLS", std::string(700, 'x')}};
  figures.message.recipients = {elena, robert};
  figures.message.priority = 2;
  figures.message.date = Date(5, 3, 7);
  figures.message.time = Time(9, 30, 0);

  SampleMessage stock{"Brown, Robert", {}, -1};
  stock.message.subject = "Stock count on Friday";
  stock.message.items = {{1, "Note", "The warehouse closes at noon.\r\n"}};
  stock.message.recipients = {elena};
  stock.message.priority = 1;
  stock.message.date = Date(8, 3, 7);
  stock.message.time = Time(16, 5, 42);

  SampleMessage visit{"Nakamura, Hiroshi", {}, -1};
  visit.message.subject = "Osaka visit";
  visit.message.items = {{1, "Plan", "Arriving on the 12th.\r\n"},
                         {1, "Hotels", "Two near the station.\r\n"},
                         {3, "MAP.PCX", std::string(300, 'm')}};
  visit.message.recipients = {elena};
  visit.message.date = Date(12, 3, 7);
  visit.message.time = Time(8, 0, 5);
  return {figures, stock, visit};
}

// Notices posted to the boards, after the inbox messages (indices 3 to 6).
std::vector<SampleMessage> DemoBoardMessages() {
  auto notice = [](const char* author, const char* board, const char* subject, const char* text, int day) {
    SampleMessage sample{author, {}, -1};
    sample.message.subject = subject;
    sample.message.items = {{1, "Notice", text}};
    sample.message.recipients = {{board, 512}};
    sample.message.date = Date(day, 3, 7);
    sample.message.time = Time(8, 15, 0);
    return sample;
  };
  // Each board's notices stand in the order they are posted, so the later one is the board's
  // newest; moving or inserting one shifts the indices used by the read marks.
  return {
      notice("Okafor, Chidi", "#NEWS", "Office closed on Monday", "The office is closed for the holiday.\r\n", 2),
      notice("Okafor, Chidi", "#NEWS", "New parking rules", "Visitors park at the front.\r\n", 9),
      notice("Smith, Mary Ann", "#CANTEEN", "Menu for March", "Soup every day, fish on Fridays.\r\n", 3),
      notice("Brown, Robert", "#CANTEEN", "Coffee machine fixed", "It works again.\r\n", 10),
  };
}

}  // namespace

// The parts refer to each other by name: participants, list owners, authors and readers must be
// among the entries, and a notice needs its board. Owners, authors and readers also log in, so
// they are taken from the entries with a password.
SamplePostOfficeSetup DemoPostOffice() {
  SamplePostOfficeSetup plan;
  plan.entries = {
      {"Okafor, Chidi", 'L', "", "Postmaster", "baobab"},
      {"Smith, Mary Ann", 'L', "", "Accounts", "tulip"},
      {"Brown, Robert", 'L', "", "Warehouse", "oak"},
      {"Garcia, Elena", 'L', "", "", "maple"},
      {"Nakamura, Hiroshi", 'L', "", "Sales, Osaka branch desk", "sakura"},
      {"Kowalski, Jan", 'L', "", "Night shift", "birch"},
      {"BRANCHNORTH", 'P', "N:\\TWDATA", "Leeds office", ""},
      {"BRANCHSOUTH", 'P', "S:\\MAIL\\TWDATA", "Bristol office", ""},
      {"DEPOTEAST", 'P', "BRANCHNORTH", "Hull depot", ""},
      {"Lindqvist, Anna", 'R', "BRANCHNORTH", "Buyer", ""},
      {"Dubois, Pierre", 'R', "MHS:PDUBOIS@PARIS.FR", "Paris agent", ""},
      {"Bob", 'A', "Brown, Robert", "", ""},
  };
  plan.public_lists = {
      {"#ALLSTAFF", {"Okafor, Chidi", "Smith, Mary Ann", "Brown, Robert", "Garcia, Elena", "Nakamura, Hiroshi"}},
      {"#SALES", {"Smith, Mary Ann", "Nakamura, Hiroshi", "Lindqvist, Anna"}},
      {"#Social", {"Garcia, Elena", "Brown, Robert"}},
  };
  plan.private_lists = {
      {"Smith, Mary Ann",
       {{"BOOK CLUB", {"Garcia, Elena", "Brown, Robert"}}, {"PROJECT ALPHA", {"Nakamura, Hiroshi", "Lindqvist, Anna"}}}},
      {"Brown, Robert", {{"LUNCH", {}}}},
  };
  plan.boards = {{"#CANTEEN", {}}, {"#NEWS", {}}, {"#TRAINING", {}}};
  plan.messages = DemoMessages();
  // Appended after the inbox messages, which makes the news notices 3 and 4 and the canteen ones 5
  // and 6.
  for (SampleMessage& notice : DemoBoardMessages()) plan.messages.push_back(std::move(notice));
  // Elena has read both news notices and the first canteen one.
  plan.read_marks = {{0, "Garcia, Elena", ""}, {4, "Garcia, Elena", "#NEWS"}, {5, "Garcia, Elena", "#CANTEEN"}};
  return plan;
}

// Starts from the full demo and empties all that hangs on the entries, so both plans keep the same
// directory and the same office settings.
SamplePostOfficeSetup DemoDirectory() {
  SamplePostOfficeSetup plan = DemoPostOffice();
  plan.public_lists.clear();
  plan.private_lists.clear();
  plan.boards.clear();
  plan.messages.clear();
  plan.read_marks.clear();
  return plan;
}

std::string BuildSamplePostOffice(const std::string& directory, const SamplePostOfficeSetup& plan,
                                  const std::string& root_key_file) {
  PostOfficeBuilder builder(directory, plan.office);
  builder.Build();
  if (std::string failure = AddEntries(builder, plan); !failure.empty()) return failure;
  // Lets another program open this office with the same root key; an empty path writes no file.
  if (!root_key_file.empty()) WriteKeyRecordFile(root_key_file, plan.office.root_key);

  {
    // The block ends the office's session before any user logs in.
    SessionGuard office;
    if (std::string failure = LogIn(directory, plan.office.name, plan.office.password, &office); !failure.empty()) {
      return failure;
    }
    if (std::string failure = AddLists(office.session, object_type::kPublicLists, plan.public_lists);
        !failure.empty()) {
      return failure;
    }
    if (std::string failure = AddLists(office.session, object_type::kBulletinBoards, plan.boards); !failure.empty()) {
      return failure;
    }
  }
  for (const SampleOwnLists& own : plan.private_lists) {
    SessionGuard user;
    // Private lists belong to whoever is logged in, so each owner needs a session of their own.
    if (std::string failure = LogIn(directory, own.owner, PasswordOf(plan, own.owner), &user); !failure.empty()) {
      return failure;
    }
    if (std::string failure = AddLists(user.session, object_type::kPrivateLists, own.lists); !failure.empty()) {
      return failure;
    }
  }
  // Runs parallel to plan.messages: a failed post returns at once, so index i here is message i of
  // the plan.
  std::vector<StoredMessage> posted_messages;
  for (const SampleMessage& sample : plan.messages) {
    MessageToPost message = sample.message;
    if (sample.attaches >= 0) {
      // Only an earlier message has a slot and sequence number to attach: message 2 may name 0 or
      // 1, but not itself.
      if (static_cast<std::size_t>(sample.attaches) >= posted_messages.size()) {
        return "\"" + message.subject + "\" attaches a message not posted before it";
      }
      message.attached = posted_messages[static_cast<std::size_t>(sample.attaches)];
    }
    SessionGuard author;
    if (std::string failure = LogIn(directory, sample.author, PasswordOf(plan, sample.author), &author);
        !failure.empty()) {
      return failure;
    }
    const PostedMessage posted = PostMessage(author.session, message);
    if (posted.error != err::kOk) {
      return "posting \"" + message.subject + "\" gave " + std::to_string(posted.error);
    }
    posted_messages.push_back({posted.slot, posted.sequence});
    for (const SampleReadMark& mark : plan.read_marks) {
      // Picks the marks due right after this post: with message 4 just stored the size is 5, so a
      // mark for 4 is applied now. Waiting until the end would not do, as MarkNewestRead takes the
      // newest message: the mark for 5 must be set before 6 reaches the same board. A mark whose
      // index lies beyond the plan is never applied and gives no error.
      if (static_cast<std::size_t>(mark.message) + 1 != posted_messages.size()) continue;
      // The reader's session is opened while the author's is still logged in, and ends before the
      // next mark.
      SessionGuard recipient;
      if (std::string failure = LogIn(directory, mark.reader, PasswordOf(plan, mark.reader), &recipient);
          !failure.empty()) {
        return failure;
      }
      if (std::string failure = MarkNewestRead(recipient.session, mark.board); !failure.empty()) return failure;
    }
  }
  return "";
}

}  // namespace po::test
