// SHELVER's archive files as the mail engine knows them: opened as its
// archive (type 144) with every message, byte for byte what its own append
// writes of the same messages, appended to by it after a copy SHELVER cut
// back, and matched by PRUNEBOX, which moves the archived messages of the
// inbox to "Trash".

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/flat/flat_api.h"
#include "tests/archiver/shelver_post_office.h"
#include "tests/support/list_builder.h"
#include "tests/support/post_office_check.h"
#include "tests/support/message_poster.h"

namespace po::archiver {
namespace {

const std::string kBanner = "\nSHELVER  1.0\n\n";
const std::string kSuccess = "SHELVER process successful.\n";
const std::vector<std::string> kElenaArgs = {"/NGarcia,Elena", "/Pmaple", "/DP:\\", "/ARCHIVE/P:\\ARCH"};
constexpr AttributeCode kSubject = 0x10000020;
constexpr AttributeCode kAuthor = 0x10000002;
constexpr AttributeCode kTitle = 0x10000003;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Closer {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using Object = std::unique_ptr<EngineObject, Closer>;

std::string Text(EngineObject* object, AttributeCode code) {
  char text[128] = {};
  GetAttribute(object, code, text, sizeof text);
  return text;
}

// Elena logged in to the mail engine, with her inbox or one folder open.
class ElenaSession {
 public:
  explicit ElenaSession(const std::string& directory) : session_(CreateSession(directory.c_str())) {
    logged_in_ = session_ != nullptr && LoginSession(session_, "Garcia, Elena", "maple") == 0;
  }
  ~ElenaSession() {
    messages_.reset();
    container_.reset();
    if (logged_in_) LogoutSession(session_);
    if (session_ != nullptr) DeleteSession(session_);
  }
  bool ok() const { return logged_in_; }
  Session* get() const { return session_; }
  // The messages of the inbox (folder "") or of the folder.
  EngineObject* Messages(const std::string& folder = "") {
    messages_.reset();
    if (folder.empty()) {
      container_.reset(OpenObject(session_, nullptr, object_type::kInbox));
    } else {
      container_.reset(OpenObject(session_, nullptr, object_type::kFolders));
      if (!container_ || FindEntry(container_.get(), kTitle, folder.c_str(), find_mode::kExact) == 0) return nullptr;
    }
    if (container_) messages_.reset(OpenObject(session_, container_.get(), object_type::kMessages));
    return messages_.get();
  }
  std::vector<std::string> Subjects(const std::string& folder = "") {
    std::vector<std::string> subjects;
    EngineObject* messages = Messages(folder);
    if (messages == nullptr) return subjects;
    for (std::uint32_t id = FirstEntry(messages); id != 0; id = NextEntry(messages)) {
      subjects.push_back(Text(messages, kSubject));
    }
    return subjects;
  }

 private:
  Session* session_;
  bool logged_in_ = false;
  Object container_;
  Object messages_;
};

class ShelverEngineArchiveTest : public ::testing::Test {
 protected:
  ShelverEngineArchiveTest() { std::filesystem::create_directory(po_.File("ARCH")); }

  void ToElena(const std::vector<std::string>& subjects) {
    for (const std::string& subject : subjects) {
      test::MessageToPost plan;
      plan.subject = subject;
      plan.receipt = subject == "Budget";
      plan.items = {{1, "Note", "Text of " + subject + "\r\n"}};
      plan.recipients = {{"Garcia, Elena"}};
      ASSERT_EQ(test::PostMessage(po_.directory(), "Smith, Jane", "winter42", plan).error, 0) << subject;
    }
  }
  test::ToolOutput Run(const std::string& program, std::vector<std::string> args) {
    test::ToolCall call = po_.Call(args);
    call.program = program;
    return test::RunToolProcess(call);
  }
  std::vector<std::string> With(std::vector<std::string> words, const std::string& word) {
    words.push_back(word);
    return words;
  }

  ShelverPostOffice po_{2};
};

TEST_F(ShelverEngineArchiveTest, TheEngineOpensItAndAppendsTheSameBytes) {
  ToElena({"Budget", "Minutes", "Party"});
  const test::ToolOutput shelver = Run("shelver", With(kElenaArgs, "/FOLDER/inbox"));
  EXPECT_EQ(shelver.out, kBanner + "Returning receipt...1 receipt returned\n"
                                   "archiving messages from INBOX...3 messages archived to INBOX.TWA\n" + kSuccess);
  EXPECT_EQ(shelver.exit_code, 0);

  ElenaSession elena(po_.directory());
  ASSERT_TRUE(elena.ok());
  const std::string ours = po_.File("ARCH/INBOX.TWA");
  {
    Object archive(OpenExistingArchive(elena.get(), ours.c_str()));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(CountEntries(archive.get()), 3u);
    std::vector<std::string> subjects;
    for (std::uint32_t id = FirstEntry(archive.get()); id != 0; id = NextEntry(archive.get())) {
      subjects.push_back(Text(archive.get(), kSubject));
      EXPECT_EQ(Text(archive.get(), kAuthor), "Jane Smith");
    }
    // The inbox's newest first.
    EXPECT_EQ(subjects, (std::vector<std::string>{"Party", "Minutes", "Budget"}));
  }
  // The engine's own append of the same messages in the same order.
  const std::string theirs = po_.File("ARCH/ENGINE.TWA");
  {
    Object archive(OpenObject(elena.get(), nullptr, object_type::kArchive, theirs.c_str()));
    ASSERT_NE(archive, nullptr);
    EngineObject* messages = elena.Messages();
    ASSERT_NE(messages, nullptr);
    for (std::uint32_t id = LastEntry(messages); id != 0; id = PreviousEntry(messages)) {
      ASSERT_EQ(AddFromObject(archive.get(), messages, 0, nullptr), 0);
    }
  }
  EXPECT_EQ(FileBytes(theirs), FileBytes(ours));
  // And the engine appends to SHELVER's file: the next run finds it whole.
  {
    Object archive(OpenObject(elena.get(), nullptr, object_type::kArchive, ours.c_str()));
    ASSERT_NE(archive, nullptr);
    EngineObject* messages = elena.Messages();
    ASSERT_NE(FirstEntry(messages), 0u);
    ASSERT_EQ(AddFromObject(archive.get(), messages, 0, nullptr), 0);
    EXPECT_EQ(CountEntries(archive.get()), 4u);
  }
  const test::ToolOutput again = Run("shelver", With(kElenaArgs, "/FOLDER/inbox"));
  EXPECT_EQ(again.out, kBanner + "archiving messages from INBOX...3 messages archived to INBOX.TWA\n" + kSuccess);
  Object archive(OpenExistingArchive(elena.get(), ours.c_str()));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(CountEntries(archive.get()), 7u);
  // The receipt SHELVER stored and delivered leaves the post office whole.
  const test::PostOfficeCheck check = test::CheckPostOffice(po_.builder());
  EXPECT_TRUE(check.Clean()) << check.Report();
}

TEST_F(ShelverEngineArchiveTest, PruneBoxMovesTheArchivedMessagesToTrash) {
  ToElena({"Budget", "Minutes", "Party"});
  ASSERT_EQ(test::ListBuilder(po_.directory(), "HEADOFFICE", "Secret").AddFolders("Garcia, Elena", "maple", {"Trash"}),
            0);
  ASSERT_EQ(Run("shelver", With(kElenaArgs, "/FOLDER/inbox")).exit_code, 0);
  // A message that came after the archiving is not in the archive.
  ToElena({"Later"});
  const test::ToolOutput prune =
      Run("prunebox", {"/NGarcia,Elena", "/Pmaple", "/DP:\\", "/ARCHIVE/P:\\ARCH\\INBOX.TWA", "/AUTO"});
  EXPECT_EQ(prune.err, "");
  EXPECT_EQ(prune.exit_code, 0) << prune.out;
  ElenaSession elena(po_.directory());
  ASSERT_TRUE(elena.ok());
  EXPECT_EQ(elena.Subjects(), (std::vector<std::string>{"Later"}));
  // Moved in the archive's order.
  EXPECT_EQ(elena.Subjects("Trash"), (std::vector<std::string>{"Party", "Minutes", "Budget"}));
  const test::PostOfficeCheck check = test::CheckPostOffice(po_.builder());
  EXPECT_TRUE(check.Clean()) << check.Report();
}

}  // namespace
}  // namespace po::archiver
