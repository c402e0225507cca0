// SHELVER run inside the test process under an environment that fails or
// blocks what a real system may: an archive write failing part way (after
// which the mail engine still appends to the archive), and a
// recipient's mailbox file locked by another station through every try
// (the clock is pinned, so the tries cost no time).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archiver/program_flow.h"
#include "engine/flat/flat_api.h"
#include "platform/fault_env.h"
#include "tests/archiver/shelver_post_office.h"
#include "tests/support/async_child.h"
#include "tests/support/list_builder.h"
#include "tests/support/message_poster.h"
#include "tests/support/program_directory_env.h"

namespace po::archiver {
namespace {

const std::string kBanner = "\nSHELVER  1.0\n\n";
const std::string kSuccess = "SHELVER process successful.\n";
constexpr std::uint32_t kStoredMessages = 46;
constexpr std::uint32_t kFreeExtents = 74;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fails the n-th write to an archive file (a file whose name ends in
// ".TWA") with a full disk, after letting half of it through.
class ArchiveWriteFaults : public test::ForwardingEnv {
 public:
  ArchiveWriteFaults(Env* base, int nth) : ForwardingEnv(base), nth_(nth) {}
  DosError OpenUnlinked(const std::string& name, std::uint16_t mode, FileHandle* out) override {
    return Note(name, ForwardingEnv::OpenUnlinked(name, mode, out), out);
  }
  DosError CreatePrivateNew(const std::string& name, FileHandle* out) override {
    return Note(name, ForwardingEnv::CreatePrivateNew(name, out), out);
  }
  DosError Close(FileHandle h) override {
    archives_.erase(h);
    return ForwardingEnv::Close(h);
  }
  DosError Write(FileHandle h, const void* buf, std::uint32_t n, std::uint32_t* put) override {
    if (archives_.count(h) == 0 || ++writes_ != nth_) return ForwardingEnv::Write(h, buf, n, put);
    ForwardingEnv::Write(h, buf, n / 2, put);
    return kDosDiskFull;
  }

 private:
  DosError Note(const std::string& name, DosError error, FileHandle* out) {
    if (error == kDosOk && name.size() > 4 && name.substr(name.size() - 4) == ".TWA") archives_.insert(*out);
    return error;
  }
  int nth_;
  int writes_ = 0;
  std::set<FileHandle> archives_;
};

struct InProcessRun {
  std::string out;
  int exit_code = -1;
};

class ShelverFaultsTest : public ::testing::Test {
 protected:
  ShelverFaultsTest() {
    std::filesystem::create_directory(po_.File("ARCH"));
    faults_.PinClock(LocalTime{2026, 3, 4, 3, 10, 0, 0, 0});
  }

  // Runs shelver in this process with `env` under the program's own
  // directory (for SHELVER.RI) and the post office's settings.
  InProcessRun Run(Env* env, std::vector<std::string> args) {
    const test::ToolCall call = po_.Call(args);
    std::map<std::string, std::optional<std::string>> saved;
    for (const std::string& setting : call.env) {
      const std::string name = setting.substr(0, setting.find('='));
      const char* old = std::getenv(name.c_str());
      saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
      ::setenv(name.c_str(), setting.substr(name.size() + 1).c_str(), 1);
    }
    args.insert(args.begin(), "shelver");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    InProcessRun run;
    {
      ScopedEnv scoped(env);
      ::testing::internal::CaptureStdout();
      run.exit_code = ShelverMain(static_cast<int>(args.size()), argv.data());
      run.out = ::testing::internal::GetCapturedStdout();
    }
    for (const auto& [name, value] : saved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    return run;
  }

  ShelverPostOffice po_{2};
  test::ProgramDirectoryEnv program_env_{PosixEnv(), std::string(PO_BIN_DIR) + "/"};
  FaultEnv faults_{&program_env_};
};

// A copy that fails part way is cut back to where its record began: the
// archive still ends with a whole record, and the next run appends to it.
TEST_F(ShelverFaultsTest, FailedArchiveWriteIsCutBack) {
  ASSERT_EQ(test::ListBuilder(po_.directory(), "HEADOFFICE", "Secret").AddFolders("Garcia, Elena", "maple", {"Work"}),
            0);
  for (const char* subject : {"One", "Two", "Three"}) {
    test::MessageToPost plan;
    plan.subject = subject;
    plan.items = {{1, "Note", std::string(3000, 'x')}};
    plan.recipients = {{"Work", 256}};
    ASSERT_EQ(test::PostMessage(po_.directory(), "Garcia, Elena", "maple", plan).error, 0);
  }
  const std::vector<std::string> args = {"/NGarcia,Elena", "/Pmaple", "/DP:\\", "/ARCHIVE/P:\\ARCH", "/FOLDER/Work"};
  ArchiveWriteFaults failing(&faults_, 2);
  const InProcessRun run = Run(&failing, args);
  EXPECT_EQ(run.out, kBanner +
                         "archiving messages from WORK...Disk error in archiving message\n"
                         "one message archived to WORK.TWA\n");
  EXPECT_EQ(run.exit_code, 1);
  const std::string first = ReadFile(po_.File("ARCH/WORK.TWA"));
  ASSERT_GT(first.size(), 3000u);
  // The mail engine appends to it as to any whole archive (no "can't
  // extend archive").
  {
    Session* session = CreateSession(po_.directory().c_str());
    ASSERT_EQ(LoginSession(session, "Garcia, Elena", "maple"), 0);
    EngineObject* folders = OpenObject(session, nullptr, object_type::kFolders);
    ASSERT_NE(FindEntry(folders, 0x10000003, "Work", find_mode::kExact), 0u);
    EngineObject* messages = OpenObject(session, folders, object_type::kMessages);
    const std::string path = po_.File("ARCH/WORK.TWA");
    EngineObject* archive = OpenObject(session, nullptr, object_type::kArchive, path.c_str());
    ASSERT_NE(archive, nullptr);
    ASSERT_NE(FirstEntry(messages), 0u);
    EXPECT_EQ(AddFromObject(archive, messages, 0, nullptr), 0);
    CloseObject(archive);
    CloseObject(messages);
    CloseObject(folders);
    LogoutSession(session);
    DeleteSession(session);
  }

  const test::ToolOutput again = po_.Run(args);
  EXPECT_EQ(again.out, kBanner + "archiving messages from WORK...3 messages archived to WORK.TWA\n" + kSuccess);
  EXPECT_EQ(again.exit_code, 0);
  const std::string after = ReadFile(po_.File("ARCH/WORK.TWA"));
  EXPECT_EQ(after.substr(0, first.size() * 3), first + first + first);
}

// A recipient's mailbox file that another station keeps locked through
// every try cannot be delivered to: the receipt is reported, its record
// given back at once, and the message stays read.
TEST_F(ShelverFaultsTest, ReceiptToALockedMailbox) {
  test::MessageToPost plan;
  plan.subject = "Budget";
  plan.receipt = true;
  plan.items = {{1, "Note", "figures\r\n"}};
  plan.recipients = {{"Garcia, Elena"}};
  ASSERT_EQ(test::PostMessage(po_.directory(), "Smith, Jane", "winter42", plan).error, 0);
  const std::uint32_t stored = po_.DirvaultLong(kStoredMessages);
  const std::uint32_t extents = po_.DirvaultLong(kFreeExtents);
  const std::string jane = po_.File("usr00002");
  test::AsyncChild station([&](test::ChildLink& link) {
    FileHandle handle = kNoHandle;
    if (PosixEnv()->Open(jane, kOpenReadWrite, &handle) != kDosOk) return 1;
    if (PosixEnv()->Lock(handle, 0, 512) != kDosOk) return 2;
    link.Signal();
    link.Await();
    return 0;
  });
  ASSERT_TRUE(station.Await());
  const InProcessRun run = Run(&faults_, {"/NGarcia,Elena", "/Pmaple", "/DP:\\", "/ARCHIVE/P:\\ARCH", "/FOLDER/inbox"});
  station.Signal();
  EXPECT_EQ(station.Wait(), 0);
  EXPECT_EQ(run.out, kBanner +
                         "Returning receipt...Return receipt could not be delivered to Jane Smith\n"
                         "archiving messages from INBOX...one message archived to INBOX.TWA\n" + kSuccess);
  EXPECT_EQ(run.exit_code, 0);
  // The receipt's record is gone again: its space is a free extent.
  EXPECT_EQ(po_.DirvaultLong(kStoredMessages), stored);
  EXPECT_EQ(po_.DirvaultLong(kFreeExtents), extents + 1);
  const std::uint32_t inbox = po_.MailboxLong(kJane, 18);
  EXPECT_EQ(po_.MailboxWord(kJane, inbox + 16), 0);
  EXPECT_EQ(po_.MailboxLong(kJane, inbox + 18), 0u);
  // Elena's message is read and asks for nothing more.
  const std::uint32_t elena_inbox = po_.MailboxLong(kElena, 18);
  const std::uint32_t link = po_.MailboxLong(kElena, elena_inbox + 18);
  EXPECT_EQ(po_.MailboxWord(kElena, link + 8) & 3, 1);
}

}  // namespace
}  // namespace po::archiver
