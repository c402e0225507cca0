// BRDSEEN: marks the bulletin boards that hold unread messages for the
// logged-in user as read, every board or those whose title begins with a
// prefix, each after a yes/no question unless /AUTO is given. A board is
// marked by setting the read mark of its last message, which moves the
// user's read pointer there.

#include <cstdint>
#include <string>

#include "tools/common/attribute_read.h"
#include "tools/common/engine_error_text.h"
#include "tools/common/engine_handles.h"
#include "tools/common/field_prompt.h"
#include "tools/common/login_dialogue.h"
#include "tools/common/tool_output.h"
#include "tools/common/tool_run.h"

namespace po {
namespace {

constexpr int kPrefixOption = option_index::kFirstOwn;  // "PREFIX/*": the title prefix
constexpr int kAutoOption = option_index::kFirstOwn + 1;

constexpr AttributeCode kTitleAttribute = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kUnreadAttribute = MakeAttribute(kAttrWord, 12);
constexpr AttributeCode kReadMarkAttribute = MakeAttribute(kAttrWord, 13);

// The answer to the question: three characters show, 64 fit.
constexpr FieldShape kAnswerField{3, 64, false};

ToolTable Table() {
  ToolTable s;
  s.banner_name = "BRDSEEN";
  s.usage_first_line = "Usage: BRDSEEN /Nname /Ppassword [/Ddirectory] [optional parameters]";
  s.own_patterns = {"PREFIX/*", "AUTO"};
  s.own_usage_lines = {
      "  /PREFIX/title      -  Partial bulletin board name to match on.",
      "  /AUTO              -  Marks the messages as read without prompting.",
  };
  s.usage_ends_with_empty_line = false;
  s.extra_word_capacity = 127;
  s.extra_option_index = kPrefixOption;
  s.extra_from_option = ExtraFromOption::kUpperCasedTitle;
  s.restore = SavedWordRestore::kAlways;
  s.login_failure_line = "login error";
  s.logout_at_end = true;
  s.closing_line = "BRDSEEN process successful.";
  return s;
}

int Abort(const char* why) {
  PrintErrorLine(why);
  PrintErrorLine("aborting program");
  return kExitFailure;
}

// The failed step's line, the engine's text and the abort line.
int Failed(const char* what, EngineError code) {
  PrintErrorLine(what);
  PrintEngineError(code);
  PrintErrorLine("aborting program");
  return kExitFailure;
}

std::string UnreadLine(const std::string& title, int count) {
  std::string line = "bulletin board \"" + title + "\"";
  if (count == 1) return line + " has one unread message";
  return line + " has " + std::to_string(count) + " unread messages";
}

// Asks whether to mark the board; kExitSuccess with `*yes` set from the
// answer, or kExitEscaped.
int Ask(int count, bool* yes) {
  std::string answer;
  const char* question = count == 1 ? "mark message as read [YES/NO] ? " : "mark messages as read [YES/NO] ? ";
  if (!PromptForValue(question, kAnswerField, &answer, PromptStream::kOutput)) return kExitEscaped;
  *yes = !answer.empty() && (answer.front() == 'Y' || answer.front() == 'y');
  return kExitSuccess;
}

int MarkLastMessageRead(Session* session, EngineObject* boards) {
  ObjectHandle messages = OpenOwned(session, boards, object_type::kMessages);
  if (!messages) return Abort("could not open message object");
  if (LastEntry(messages.get()) == 0) return Abort("could not seek to the last message");
  const std::uint16_t read = 1;
  if (EngineError code = SetAttribute(messages.get(), kReadMarkAttribute, &read); code != err::kOk) {
    return Failed("could not set message as read", code);
  }
  return kExitSuccess;
}

// The current board of `boards`: nothing when it has no unread message;
// else its line, the question, and the marking.
int HandleBoard(Session* session, EngineObject* boards, bool automatic) {
  std::uint16_t unread = 0;
  if (EngineError code = ReadWordAttribute(boards, kUnreadAttribute, &unread); code != err::kOk) {
    return Failed("could not get the number of unread messages", code);
  }
  const int count = static_cast<std::int16_t>(unread);
  if (count < 1) return kExitSuccess;
  std::string title;
  if (EngineError code = ReadTextAttribute(boards, kTitleAttribute, &title); code != err::kOk) {
    return Failed("could not get the bulletin board title", code);
  }
  PrintLine(UnreadLine(title, count));
  if (!automatic) {
    bool yes = false;
    if (int result = Ask(count, &yes); result != kExitSuccess) return result;
    if (!yes) return kExitSuccess;
  }
  return MarkLastMessageRead(session, boards);
}

int HandleEveryBoard(Session* session, EngineObject* boards, bool automatic) {
  do {
    if (int result = HandleBoard(session, boards, automatic); result != kExitSuccess) return result;
  } while (NextEntry(boards) != 0);
  return kExitSuccess;
}

// From the first board whose title begins with the prefix (found with the
// engine's case-blind prefix search) on, while the titles begin with it
// exactly.
int HandleMatchingBoards(Session* session, EngineObject* boards, const std::string& prefix, bool automatic) {
  if (FindEntry(boards, kTitleAttribute, prefix.c_str(), find_mode::kPrefix) == 0) {
    PrintLine("no bulletin boards match \"" + prefix + "\"");
    return kExitSuccess;
  }
  for (;;) {
    if (int result = HandleBoard(session, boards, automatic); result != kExitSuccess) return result;
    if (NextEntry(boards) == 0) return kExitSuccess;
    std::string title;
    if (EngineError code = ReadTextAttribute(boards, kTitleAttribute, &title); code != err::kOk) {
      return Failed("could not get the bulletin board title", code);
    }
    if (title.compare(0, prefix.size(), prefix) != 0) return kExitSuccess;
  }
}

int Job(ToolRun& run) {
  const bool automatic = run.OptionGiven(kAutoOption);
  ObjectHandle boards = OpenOwned(run.session(), nullptr, object_type::kBulletinBoards);
  if (!boards) return Abort("fatal error opening bulletin board object");
  if (FirstEntry(boards.get()) == 0) {
    PrintLine("no bulletin boards in this post office");
    return kExitSuccess;
  }
  std::string prefix = run.extra_word();
  if (prefix.empty()) return HandleEveryBoard(run.session(), boards.get(), automatic);
  if (prefix.front() != '#') prefix.insert(prefix.begin(), '#');
  return HandleMatchingBoards(run.session(), boards.get(), prefix, automatic);
}

}  // namespace
}  // namespace po

int main(int argc, char** argv) { return po::ToolMain(argc, argv, po::Table(), po::Job); }
