/*
 * Runs one station as a seeded random sequence of operations over a single logged-in session, and
 * turns the ledgers of many stations back into expected contents. Run logs in and then calls
 * UserStep or AdministratorStep once per operation; a step returns false only for an answer it
 * does not tolerate, which ends the run. A ledger line is written only after the engine has
 * accepted the change, so refused operations leave no trace. ReadLedgers adds the lines up per
 * key, which makes the order of the ledgers irrelevant.
 */
#include "tests/reliability/station.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "engine/base/engine_error.h"
#include "engine/flat/flat_api.h"
#include "messages/lists/msg.h"
#include "tests/reliability/reliability_office.h"
#include "tests/support/message_poster.h"

namespace po::test {
namespace {

class Station {
 public:
  // The seed fixes the sequence of random draws, but not the outcome of a run, since other
  // stations change the containers it draws from. The ledger is opened for appending, so lines
  // already in the file are kept.
  explicit Station(const StationPlan& plan) : plan_(plan), random_(plan.seed) {
    if (!plan.ledger.empty()) ledger_ = std::fopen(plan.ledger.c_str(), "a");
  }
  ~Station() {
    // Members are destroyed after this body, which would be after the session is deleted, so the
    // archive object has to be closed by hand first.
    archive_.reset();
    if (session_ != nullptr) {
      LogoutSession(session_);
      DeleteSession(session_);
    }
    if (ledger_ != nullptr) std::fclose(ledger_);
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  int Run() {
    session_ = CreateSession(plan_.directory.c_str());
    const SamplePostOfficeSetup office = ReliabilityOfficePlan();
    // Without a user in the plan the station logs in with the name and password the office plan
    // holds for the post office itself.
    const std::string name = plan_.user ? plan_.user->name : office.office.name;
    const std::string password = plan_.user ? plan_.user->password : office.office.password;
    if (const EngineError code = LoginSession(session_, name.c_str(), password.c_str()); code != err::kOk) {
      return Failed("log-in of " + name, code);
    }
    // Marking read and copying send no receipts: a receipt is a message
    // no ledger knows of.
    SetReceiptMode(session_, 0);
    if (plan_.user != nullptr && !MakeFolder()) return 1;
    for (int n = 0; n < plan_.operations; ++n) {
      if (!(plan_.user ? UserStep(n) : AdministratorStep(n))) return 1;
    }
    return 0;
  }

 private:
  int Failed(const std::string& what, EngineError code) {
    std::fprintf(stderr, "station %d: %s answered %d\n", plan_.station, what.c_str(), code);
    return 1;
  }
  // Failed returns 1, so this is always false. That lets a step write "return Fails(...)" to
  // report and stop, or put it last in an || chain where it runs only once every tolerated answer
  // has been ruled out.
  bool Fails(const std::string& what, EngineError code) { return Failed(what, code) == 0; }
  void Log(const std::string& line) {
    if (ledger_ == nullptr) return;
    std::fprintf(ledger_, "%s\n", line.c_str());
    // Flushed line by line so that a station killed later does not take lines still in its buffer
    // with it.
    std::fflush(ledger_);
  }
  // A number from 0 to n - 1; n must be above zero, so callers check for an empty list first.
  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  // A change of a message that another station of the same user has just
  // deleted or moved answers -1 (or -12 when its record went meanwhile):
  // a refusal, not a fault.
  bool Refused(EngineError code) const { return code == err::kFailure || code == err::kMessageUnreadable; }

  bool MakeFolder() {
    Object folders(OpenObject(session_, nullptr, object_type::kFolders));
    if (!folders) return Fails("opening the folders", -1);
    if (FindEntry(folders.get(), kTitle, kFolder, find_mode::kExact) != 0) return true;
    // Another station of the same user may have made it meanwhile.
    const EngineError added = AddNamedEntry(folders.get(), kFolder);
    return added == err::kOk || added == err::kDuplicateName || Fails("adding the folder", added);
  }

  // A message cursor over the inbox (folder false) or the folder.
  struct Cursor {
    Object list;
    // Declared after the list it was opened from, so it is closed before it.
    Object messages;
  };
  // The messages are opened under the list's current entry, which for the folder is the one
  // FindEntry has just found. If the folder or the list is not there, messages stays null, and
  // callers must test for that.
  Cursor Open(bool folder) {
    Cursor cursor;
    cursor.list.reset(OpenObject(session_, nullptr, folder ? object_type::kFolders : object_type::kInbox));
    if (!cursor.list) return cursor;
    if (folder && FindEntry(cursor.list.get(), kTitle, kFolder, find_mode::kExact) == 0) return cursor;
    cursor.messages.reset(OpenObject(session_, cursor.list.get(), object_type::kMessages));
    return cursor;
  }
  // Makes a random message of the cursor current; its subject, or "" when
  // the container is empty.
  std::string PickMessage(Cursor& cursor) {
    if (!cursor.messages) return "";
    const std::uint32_t count = CountEntries(cursor.messages.get());
    if (count == 0 || FirstEntry(cursor.messages.get()) == 0) return "";
    // With five messages the walk takes 0 to 4 steps from the first, so each can be picked.
    // Another station may shorten the container meanwhile, in which case the walk ends early.
    for (int k = Pick(static_cast<int>(count)); k > 0; --k) {
      if (NextEntry(cursor.messages.get()) == 0) break;
    }
    char subject[128] = {};
    // "?" stands for a subject that is blank or cannot be read, because "" already tells the
    // caller that there is no message to work on.
    if (GetAttribute(cursor.messages.get(), msg_attr::kSubject, subject, sizeof subject) != err::kOk) return "?";
    return subject[0] == '\0' ? "?" : subject;
  }
  std::string Number() const { return std::to_string(plan_.user->number); }

  bool UserStep(int n) {
    // The bounds are cumulative percentages: 26 send, 5 save a draft, 9 only list, 15 mark read,
    // 11 move, 9 copy, 8 archive and 19 delete. A station without an archive file lets rolls 73 to
    // 80 fall through to Delete, which then takes 27.
    const int roll = Pick(100);
    if (roll < 26) return Send(n);
    if (roll < 31) return SaveDraft(n);
    if (roll < 40) {
      (void)FolderMessages(session_);
      (void)FolderMessages(session_, kFolder);
      (void)BoardMessages(session_, kNewsBoard);
      return true;
    }
    if (roll < 53) return MarkRead();
    if (roll < 64) return Move();
    if (roll < 73) return Copy();
    if (roll < 81 && !plan_.archive.empty()) return Archive();
    return Delete();
  }

  // One to three recipients of the office's users, each named once.
  std::vector<const OfficeUser*> Recipients() {
    const std::vector<OfficeUser>& users = OfficeUsers();
    std::vector<const OfficeUser*> to;
    // Draws one to three times and drops repeats, so three draws may yield a single user but never
    // none. The pointers refer to the static list in OfficeUsers and stay valid, and comparing
    // them is enough to spot a repeat.
    for (int k = 1 + Pick(3); k > 0; --k) {
      const OfficeUser* user = &users[static_cast<std::size_t>(Pick(static_cast<int>(users.size())))];
      if (std::find(to.begin(), to.end(), user) == to.end()) to.push_back(user);
    }
    return to;
  }

  bool Send(int n) {
    MessageToPost message;
    message.subject = StationSubject(plan_.station, n);
    const std::vector<const OfficeUser*> to = Recipients();
    // A sole recipient always gets type 8; only with two or more does each have a one in three
    // chance of 0x800.
    for (const OfficeUser* user : to) message.recipients.push_back({user->name, to.size() > 1 && Pick(3) == 0 ? 0x800u : 8u});
    const bool board = Pick(5) == 0;
    if (board) message.recipients.push_back({kNewsBoard, 512});
    if (Pick(2) == 0) message.items = {{1, "Note", std::string(static_cast<std::size_t>(Pick(2000)), 'x')}};
    const PostedMessage posted = PostMessage(session_, message);
    // A partly delivered message counts as a failure too, since the lines below claim a link for
    // every recipient.
    if (posted.error != err::kOk || posted.not_delivered != 0) {
      return Fails("sending " + message.subject + " (not delivered " + std::to_string(posted.not_delivered) + ")",
                   posted.error);
    }
    // One line for each recipient: operation 5 of station 2, sent to users 1 and 13, logs "deliver
    // 1 s2-5" and "deliver 13 s2-5".
    for (const OfficeUser* user : to) Log("deliver " + std::to_string(user->number) + " " + message.subject);
    if (board) Log("board 0 " + message.subject);
    return true;
  }

  // A draft goes to no recipient: it is a message of the author's
  // "Drafts", which the stations never change.
  bool SaveDraft(int n) {
    MessageToPost message;
    message.subject = StationSubject(plan_.station, n);
    for (const OfficeUser* user : Recipients()) message.recipients.push_back({user->name, 8});
    if (Pick(2) == 0) message.items = {{1, "Draft", std::string(static_cast<std::size_t>(Pick(1500)), 'd')}};
    message.draft = true;
    const PostedMessage saved = PostMessage(session_, message);
    if (saved.error != err::kOk) return Fails("saving the draft " + message.subject, saved.error);
    // One line under the author's number, however many recipients the draft names.
    Log("draft " + Number() + " " + message.subject);
    return true;
  }

  // Appends a message of the inbox or the folder to the station's archive
  // file, which other stations may append to at the same time.
  bool Archive() {
    Cursor source = Open(Pick(3) == 0);
    const std::string subject = PickMessage(source);
    if (subject.empty()) return true;
    // Kept open, as a mail program keeps the archive it shows: each append
    // reads on only over the records appended since.
    if (!archive_) archive_.reset(OpenObject(session_, nullptr, object_type::kArchive, plan_.archive.c_str()));
    if (!archive_) return Fails("opening the archive " + plan_.archive, -1);
    const EngineError appended = AddFromObject(archive_.get(), source.messages.get(), 0, nullptr);
    if (Refused(appended)) return true;
    if (appended != err::kOk) return Fails("archiving " + subject, appended);
    // Keyed by the archive and not by the user, because several stations may append to the same
    // file. No delete is logged: the message is still expected where it was.
    Log("archive " + std::to_string(plan_.archive_key) + " " + subject);
    return true;
  }

  // Writes nothing to the ledger, since a read mark does not change which messages a container
  // holds.
  bool MarkRead() {
    Cursor cursor = Open(Pick(2) == 0);
    if (PickMessage(cursor).empty()) return true;
    const std::uint16_t read = 1;
    const EngineError marked = SetAttribute(cursor.messages.get(), msg_attr::kReadMark, &read);
    return marked == err::kOk || Refused(marked) || Fails("marking read", marked);
  }

  // Moves from the folder to the inbox one time in three, otherwise the other way. It needs no
  // ledger line because the expected links count a user's inbox and folder together, and a move
  // leaves that sum as it was.
  bool Move() {
    const bool from_folder = Pick(3) == 0;
    Cursor source = Open(from_folder);
    Cursor target = Open(!from_folder);
    if (!target.messages || PickMessage(source).empty()) return true;
    const EngineError moved = MoveMessage(target.messages.get(), source.messages.get(), 0, nullptr);
    return moved == err::kOk || Refused(moved) || Fails("moving", moved);
  }

  bool Copy() {
    Cursor source = Open(false);
    Cursor target = Open(true);
    const std::string subject = PickMessage(source);
    if (!target.messages || subject.empty()) return true;
    const EngineError copied = AddFromObject(target.messages.get(), source.messages.get(), msg_add::kCopy, nullptr);
    if (Refused(copied)) return true;
    if (copied != err::kOk) return Fails("copying", copied);
    // A copy is one more link for the same user and subject, so a message delivered once and
    // copied once is expected twice.
    Log("copy " + Number() + " " + subject);
    return true;
  }

  bool Delete() {
    Cursor cursor = Open(Pick(3) == 0);
    const std::string subject = PickMessage(cursor);
    if (subject.empty()) return true;
    const EngineError deleted = DeleteEntry(cursor.messages.get());
    if (Refused(deleted)) return true;
    if (deleted != err::kOk) return Fails("deleting", deleted);
    // Takes off one link, whether it was in the inbox or the folder; other copies of the same
    // subject stay expected.
    Log("delete " + Number() + " " + subject);
    return true;
  }

  // Adds a user (half the time, and always while it has none), or
  // renames or deletes one of those it added.
  bool AdministratorStep(int n) {
    Object directory(OpenObject(session_, nullptr, object_type::kDirectory));
    if (!directory) return Fails("opening the directory", -1);
    // 0 and 1 add a user, 2 renames one and 3 deletes one.
    const int roll = Pick(4);
    if (added_.empty() || roll < 2) return AddUser(directory.get(), AdministratorsName("Temp", n));
    const auto which = static_cast<std::size_t>(Pick(static_cast<int>(added_.size())));
    const std::string name = added_[which];
    // The search also makes the entry current, and the rename or delete below acts on the current
    // entry.
    if (FindEntry(directory.get(), kTitle, name.c_str(), find_mode::kExact) == 0) return Fails("finding " + name, -1);
    if (roll == 2) {
      const std::string renamed = AdministratorsName("Renamed", n);
      const EngineError changed = SetAttribute(directory.get(), kTitle, renamed.c_str());
      if (changed != err::kOk) return Fails("renaming " + name + " to " + renamed, changed);
      // The two lines bring the old name's sum back to 0 and the new name's to 1. The list must
      // follow, or a later step would search for the old name.
      Log("entry -1 " + name);
      Log("entry 1 " + renamed);
      added_[which] = renamed;
      return true;
    }
    const EngineError deleted = DeleteEntry(directory.get());
    if (deleted != err::kOk) return Fails("deleting " + name, deleted);
    Log("entry -1 " + name);
    added_.erase(added_.begin() + static_cast<std::ptrdiff_t>(which));
    return true;
  }

  // Only a user whose creation succeeded is remembered, so later renames and deletes never aim at
  // a refused one.
  bool AddUser(EngineObject* directory, const std::string& name) {
    const EngineError added = CreateDirectoryEntry(directory, name.c_str(), 'L', "stress", "", "pw");
    // A mailbox file left by a station killed while adding is refused
    // once (its number stays taken).
    if (added == err::kFailure) return true;
    if (added != err::kOk) return Fails("adding " + name, added);
    Log("entry 1 " + name);
    added_.push_back(name);
    return true;
  }

  // Station 3 at step 7 makes "Temp3x7, Station". The "x" keeps station 1 at step 12 apart from
  // station 11 at step 2, so names do not collide between stations with different numbers.
  std::string AdministratorsName(const char* word, int n) const {
    return word + std::to_string(plan_.station) + "x" + std::to_string(n) + ", Station";
  }

  // Held by reference, so the plan must outlive the station; RunStation's argument does.
  const StationPlan& plan_;
  std::mt19937 random_;
  std::FILE* ledger_ = nullptr;
  Session* session_ = nullptr;
  Object archive_;
  std::vector<std::string> added_;  // the administrator's users still there
};

}  // namespace

PacedEnv::PacedEnv() : ForwardingEnv(PosixEnv()) {}

// Three tenths become 30000 microseconds, that is 0.03 seconds.
void PacedEnv::WaitTenths(int n) { ::usleep(static_cast<useconds_t>(n) * 10000); }

int RunStation(const StationPlan& plan) {
  // Changes the directory of the whole process, so stations with different scratch directories
  // need processes of their own. It comes before the ledger and archive are opened, so relative
  // paths in the plan resolve against the scratch directory.
  if (!plan.scratch.empty() && ::chdir(plan.scratch.c_str()) != 0) return 1;
  return Station(plan).Run();
}

std::string StationSubject(int station, int n) { return "s" + std::to_string(station) + "-" + std::to_string(n); }

Expected ReadLedgers(const std::vector<std::string>& ledgers) {
  Expected expected;
  for (const std::string& path : ledgers) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string what, subject;
      std::int32_t number = 0;
      words >> what >> number;
      // Takes the rest of the line after the blanks, since an administrator's user name such as
      // "Temp3x7, Station" contains a space.
      std::getline(words >> std::ws, subject);
      if (what == "deliver" || what == "copy") ++expected.links[{number, subject}];
      // A delete may be read before the delivery it belongs to, when that stands in another
      // station's ledger. The count then dips below zero until the later line evens it out, so
      // only the final sums mean anything.
      if (what == "delete") --expected.links[{number, subject}];
      if (what == "board") ++expected.board[subject];
      if (what == "draft") ++expected.drafts[{number, subject}];
      if (what == "archive") ++expected.archived[{number, subject}];
      // Here the number is the change itself, 1 or -1, so a user added and later deleted ends at 0
      // but keeps its key in the map.
      if (what == "entry") expected.entries[subject] += number;
    }
  }
  return expected;
}

}  // namespace po::test
