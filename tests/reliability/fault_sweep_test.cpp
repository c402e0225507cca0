// Failing I/O swept over each update path: for every n, the n-th read,
// write, seek, lock or size (file length) call of the operation and every
// one after it fail (a drive that went away in the middle). The operation
// must never crash and must answer an error (also where the failing call
// came after its last write: it cannot tell; only an archive append answers
// 0 when the failing reads come after its record was written whole, as
// the cursor loads the record it appended); afterwards the checker finds
// no fault (at most a counter behind or leaked space, as a station that
// stops in the middle of writing an update's pages leaves, or a back link
// astray, see below; see UpdatePath for the directory's updates), and every message and directory entry that
// was there before is still there, but the one the operation itself took
// away. A user the add leaves in the directory logs in with the password
// it was given. An archive append leaves the records the archive held
// byte for byte; the archive ends at its last whole record, unless the
// cut-back of the record begun failed too (the writes failing from there
// on), and then the next append is refused rather than made behind it.
//
// PO_FAULT_STRIDE tries every k-th n only (CI: 3; tests/reliability/long_run
// tries every one); the figures are printed: fault points tried per path
// and how they ended.

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "engine/flat/flat_api.h"
#include "messages/lists/msg.h"
#include "tests/reliability/archive_check.h"
#include "tests/reliability/reliability_office.h"
#include "tests/support/directory_audit.h"
#include "tests/support/fatal_code.h"
#include "tests/support/message_poster.h"

namespace po::test {
namespace {

// An update path: who logs in, what it does (its answer), and the subject
// or entry it takes away when it succeeds. A directory update writes the
// chain, the indexes, the bitmap and the counts on several pages: when
// its writes stop in the middle the directory can break, which only a
// journal would prevent, so for those paths such breaks are counted, not
// failed.
struct UpdatePath {
  const char* name;
  std::string user;
  std::string password;
  std::function<EngineError(Session*)> run;
  std::string taken;
  bool spans_directory_pages = false;
  // The archive file the path appends to ("" none).
  std::string archive = "";
};

EngineError FirstInbox(Session* session, const std::function<EngineError(EngineObject* messages)>& act) {
  Object inbox(OpenObject(session, nullptr, object_type::kInbox));
  if (!inbox) return err::kFailure;
  Object messages(OpenObject(session, inbox.get(), object_type::kMessages));
  if (!messages || FirstEntry(messages.get()) == 0) return err::kFailure;
  return act(messages.get());
}

EngineError Post(Session* session, std::vector<MessageRecipient> to) {
  MessageToPost message;
  message.subject = "Swept";
  message.items = {{1, "Note", std::string(900, 'n')}};
  message.recipients = std::move(to);
  const PostedMessage posted = PostMessage(session, message);
  return posted.error != err::kOk ? posted.error : posted.not_delivered != 0 ? err::kFailure : err::kOk;
}

// Appends the last message of the inbox, one of several pieces.
EngineError Archive(Session* session, const std::string& path) {
  return FirstInbox(session, [&](EngineObject* m) {
    if (LastEntry(m) == 0) return err::kFailure;
    Object archive(OpenObject(session, nullptr, object_type::kArchive, path.c_str()));
    return archive ? AddFromObject(archive.get(), m, 0, nullptr) : err::kFailure;
  });
}

constexpr char kNewcomer[] = "Newcomer, Nell";

std::vector<UpdatePath> Paths(const std::string& archive) {
  const std::string smith = "Smith, Mary Ann";
  return {
      {"send", "Okafor, Chidi", "baobab",
       [](Session* s) { return Post(s, {{"Smith, Mary Ann", 8}, {"Brown, Robert", 0x800}}); }, ""},
      {"board post", "Okafor, Chidi", "baobab", [](Session* s) { return Post(s, {{kNewsBoard, 512}}); }, ""},
      {"delete", smith, "tulip",
       [](Session* s) { return FirstInbox(s, [](EngineObject* m) { return DeleteEntry(m); }); }, "first"},
      {"mark read", smith, "tulip",
       [](Session* s) {
         return FirstInbox(s, [](EngineObject* m) {
           const std::uint16_t read = 1;
           return SetAttribute(m, msg_attr::kReadMark, &read);
         });
       },
       ""},
      {"move", smith, "tulip",
       [](Session* s) {
         Object folders(OpenObject(s, nullptr, object_type::kFolders));
         if (!folders || FindEntry(folders.get(), kTitle, kFolder, find_mode::kExact) == 0) return err::kFailure;
         Object kept(OpenObject(s, folders.get(), object_type::kMessages));
         return FirstInbox(s, [&](EngineObject* m) { return MoveMessage(kept.get(), m, 0, nullptr); });
       },
       ""},
      {"add user", "HEADOFFICE", "Secret",
       [](Session* s) {
         Object directory(OpenObject(s, nullptr, object_type::kDirectory));
         return CreateDirectoryEntry(directory.get(), kNewcomer, 'L', "", "", "pw");
       },
       "", true},
      {"delete user", "HEADOFFICE", "Secret",
       [](Session* s) {
         Object directory(OpenObject(s, nullptr, object_type::kDirectory));
         if (FindEntry(directory.get(), kTitle, "Desk, 3", find_mode::kExact) == 0) return err::kFailure;
         return DeleteEntry(directory.get());
       },
       "Desk, 3", true},
      {"archive append", smith, "tulip", [archive](Session* s) { return Archive(s, archive); }, "", false, archive},
  };
}

class FaultSweepTest : public ReliabilityTest {
 protected:
  // Subjects held per user (inbox and folder) and the directory's names.
  std::map<std::string, int> Holdings() {
    std::map<std::string, int> held;
    for (const OfficeUser& user : OfficeUsers()) {
      Session* session = CreateSession(directory().c_str());
      if (LoginSession(session, user.name.c_str(), user.password.c_str()) == err::kOk) {
        for (const char* folder : {"", kFolder}) {
          for (const HeldMessage& message : FolderMessages(session, folder)) ++held[user.name + ": " + message.subject];
        }
      }
      LogoutSession(session);
      DeleteSession(session);
    }
    for (const std::string& name : AuditDirectory(directory(), root_source()).Names()) ++held["entry " + name];
    return held;
  }

  ArchiveContents ArchiveNow(const std::string& path) {
    Session* session = CreateSession(directory().c_str());
    EXPECT_EQ(LoginSession(session, "Smith, Mary Ann", "tulip"), err::kOk);
    ArchiveContents contents = ReadArchiveContents(session, path);
    LogoutSession(session);
    DeleteSession(session);
    return contents;
  }

  // After a failed append: the archive's records before it unchanged, and
  // either the file whole again or, when the record begun could not be cut
  // off, the next append refused. True when a record begun was left.
  bool CheckArchive(const std::string& path, const std::string& before, const std::string& where) {
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes.substr(0, before.size()), before) << where << ": the archived records changed";
    const ArchiveContents contents = ArchiveNow(path);
    if (contents.tail() == 0) {
      EXPECT_TRUE(contents.Whole()) << where << ": " << contents.Report();
      return false;
    }
    Session* session = CreateSession(directory().c_str());
    EXPECT_EQ(LoginSession(session, "Smith, Mary Ann", "tulip"), err::kOk);
    EXPECT_EQ(Archive(session, path), err::kArchiveFull) << where;
    LogoutSession(session);
    DeleteSession(session);
    EXPECT_EQ(ReadBytes(path), bytes) << where;
    return true;
  }

  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
};

TEST_F(FaultSweepTest, EachFailingCallIsAnsweredAndLosesNothing) {
  BuildOffice();
  {
    // Smith keeps a folder to move into.
    Session* session = CreateSession(directory().c_str());
    ASSERT_EQ(LoginSession(session, "Smith, Mary Ann", "tulip"), err::kOk);
    Object folders(OpenObject(session, nullptr, object_type::kFolders));
    ASSERT_EQ(AddNamedEntry(folders.get(), kFolder), err::kOk);
    folders.reset();
    LogoutSession(session);
    DeleteSession(session);
  }
  // An archive holding two copies of a long message of Smith's.
  const std::string archive = scratch() + "/swept-archive";
  {
    MessageToPost message;
    message.subject = "Long";
    message.items = {{1, "Text", std::string(3000, 'l')}};
    message.recipients = {{"Smith, Mary Ann", 8}};
    ASSERT_EQ(PostMessage(directory(), "Brown, Robert", "oak", message).error, err::kOk);
    Session* session = CreateSession(directory().c_str());
    ASSERT_EQ(LoginSession(session, "Smith, Mary Ann", "tulip"), err::kOk);
    ASSERT_EQ(Archive(session, archive), err::kOk);
    ASSERT_EQ(Archive(session, archive), err::kOk);
    LogoutSession(session);
    DeleteSession(session);
  }
  const std::string archived = ReadBytes(archive);
  ASSERT_EQ(ArchiveNow(archive).subjects.size(), 2u);
  const auto office = Snapshot();
  const std::map<std::string, int> before = Holdings();
  const int stride = Setting("PO_FAULT_STRIDE", 3);
  const std::pair<FaultOp, const char*> kinds[] = {{FaultOp::kRead, "read"},
                                                   {FaultOp::kWrite, "write"},
                                                   {FaultOp::kSeek, "seek"},
                                                   {FaultOp::kLock, "lock"},
                                                   {FaultOp::kLength, "size"}};
  std::string figures;
  for (const UpdatePath& path : Paths(archive)) {
    std::map<std::string, int> points;  // per kind
    int tried = 0;
    int behind = 0;
    int broken = 0;
    int begun = 0;
    int appended_anyway = 0;
    int back_links = 0;
    for (const auto& [op, kind] : kinds) {
      for (int n = 1;; n += stride) {
        Restore(office);
        WriteBytes(archive, archived);
        faults_.ClearFaults();
        Session* session = CreateSession(directory().c_str());
        ASSERT_EQ(LoginSession(session, path.user.c_str(), path.password.c_str()), err::kOk) << path.name;
        faults_.ClearFaults();
        faults_.FailNth(op, n, op == FaultOp::kLock ? kDosLockViolation : kDosAccessDenied, 1 << 30);
        EngineError answer = err::kOk;
        const EngineError fatal = FatalCode([&] { answer = path.run(session); });
        const bool reached = faults_.Calls(op) >= n;
        faults_.ClearFaults();
        (void)FatalCode([&] { LogoutSession(session); });
        DeleteSession(session);
        if (!reached) break;  // the operation is done before its n-th call
        ++tried;
        ++points[kind];
        const std::string where = std::string(path.name) + ", " + kind + " " + std::to_string(n);
        const bool failed = fatal != err::kOk || answer != err::kOk;
        if (!path.archive.empty()) {
          if (failed) {
            if (CheckArchive(path.archive, archived, where)) ++begun;
          } else {
            // The reads that fail come after the record was appended
            // whole: the cursor cannot show the new record, but it is
            // there.
            const ArchiveContents contents = ArchiveNow(path.archive);
            EXPECT_TRUE(contents.Whole() && contents.subjects.size() == 3) << where << ": " << contents.Report();
            EXPECT_EQ(ReadBytes(path.archive).substr(0, archived.size()), archived) << where;
            ++appended_anyway;
          }
        } else {
          EXPECT_TRUE(failed) << where << " answered 0";
        }
        const PostOfficeCheck check = Check();
        if (path.spans_directory_pages && !check.faults.empty()) {
          ++broken;
          continue;
        }
        // A link taken out of its chain changes its predecessor's next link
        // and its successor's back link, usually on two pages, and a page
        // written is read back before the next is written: when the reads
        // fail in between, the back link is left naming the link taken
        // out, as a station killed there leaves it. Only a journal would
        // prevent it; it is counted. Any other fault fails.
        const auto astray = std::count_if(check.faults.begin(), check.faults.end(), [](const std::string& fault) {
          return fault.find(": back link ") != std::string::npos;
        });
        ASSERT_EQ(static_cast<std::size_t>(astray), check.faults.size()) << where << "\n" << check.Report();
        if (astray != 0) ++back_links;
        if (!check.counters.empty()) ++behind;
        const std::vector<std::string> names = AuditDirectory(directory(), root_source()).Names();
        if (std::find(names.begin(), names.end(), kNewcomer) != names.end()) {
          EXPECT_TRUE(LogsIn(kNewcomer, "pw")) << where << ": the new user has no password";
        }
        const std::map<std::string, int> after = Holdings();
        for (const auto& [held, count] : before) {
          const auto found = after.find(held);
          const int now = found == after.end() ? 0 : found->second;
          const bool taken = !path.taken.empty() && (path.taken == "first" || held == "entry " + path.taken);
          if (!taken) {
            EXPECT_GE(now, count) << where << ": " << held;
          }
        }
      }
    }
    std::string per_kind;
    for (const auto& [op, kind] : kinds) per_kind += std::string(per_kind.empty() ? "" : ", ") + kind + " " + std::to_string(points[kind]);
    figures += std::string("  ") + path.name + ": " + std::to_string(tried) + " fault points (" + per_kind +
               "), " + std::to_string(tried - appended_anyway) + " answered with an error; " + std::to_string(behind) +
               " left a counter behind, " + std::to_string(back_links) + " a back link astray" +
               (path.spans_directory_pages ? ", " + std::to_string(broken) + " left the directory broken" : "") +
               (path.archive.empty() ? ""
                                     : ", " + std::to_string(begun) + " left a record begun, " +
                                           std::to_string(appended_anyway) + " appended whole before the failing call") +
               "\n";
  }
  std::printf("I/O fault sweep:\n%s", figures.c_str());
}

}  // namespace
}  // namespace po::test
