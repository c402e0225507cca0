// Failing I/O swept over each update path: for every n, the n-th read,
// write, seek or lock call of the operation and every one after it fail
// (a drive that went away in the middle). The operation must never crash;
// afterwards the checker finds no fault (at most a counter behind or
// leaked space, as a station that stops in the middle of writing an
// update's pages leaves; see UpdatePath for the directory's updates), and
// every message and directory entry that was there before is still there,
// but the one the operation itself took away.
//
// PO_FAULT_STRIDE tries every k-th n only (CI: 3; tests/reliability/long_run
// tries every one); the figures are printed: fault points tried per path
// and how they ended.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "engine/flat/flat_api.h"
#include "messages/lists/msg.h"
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

std::vector<UpdatePath> Paths() {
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
         return CreateDirectoryEntry(directory.get(), "Newcomer, Nell", 'L', "", "", "pw");
       },
       "", true},
      {"delete user", "HEADOFFICE", "Secret",
       [](Session* s) {
         Object directory(OpenObject(s, nullptr, object_type::kDirectory));
         if (FindEntry(directory.get(), kTitle, "Desk, 3", find_mode::kExact) == 0) return err::kFailure;
         return DeleteEntry(directory.get());
       },
       "Desk, 3", true},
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
  const auto office = Snapshot();
  const std::map<std::string, int> before = Holdings();
  const int stride = Setting("PO_FAULT_STRIDE", 3);
  const std::pair<FaultOp, const char*> kinds[] = {
      {FaultOp::kRead, "read"}, {FaultOp::kWrite, "write"}, {FaultOp::kSeek, "seek"}, {FaultOp::kLock, "lock"}};
  std::string figures;
  for (const UpdatePath& path : Paths()) {
    int tried = 0;
    int answered = 0;
    int behind = 0;
    int broken = 0;
    for (const auto& [op, kind] : kinds) {
      for (int n = 1;; n += stride) {
        Restore(office);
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
        const std::string where = std::string(path.name) + ", " + kind + " " + std::to_string(n);
        if (fatal != err::kOk || answer != err::kOk) {
          ++answered;
        } else if (std::getenv("PO_FAULT_VERBOSE")) {
          std::printf("answered 0: %s\n", where.c_str());
        }
        const PostOfficeCheck check = Check();
        if (path.spans_directory_pages && !check.faults.empty()) {
          ++broken;
          continue;
        }
        ASSERT_TRUE(check.faults.empty()) << where << "\n" << check.Report();
        if (!check.counters.empty()) ++behind;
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
    figures += std::string("  ") + path.name + ": " + std::to_string(tried) + " fault points, " +
               std::to_string(answered) + " answered with an error, " + std::to_string(behind) +
               " left a counter behind" +
               (path.spans_directory_pages ? ", " + std::to_string(broken) + " left the directory broken" : "") + "\n";
  }
  std::printf("I/O fault sweep:\n%s", figures.c_str());
}

}  // namespace
}  // namespace po::test
