// SHOWBRD: lists the post office's bulletin boards and the subjects of
// their messages, or only the board with a given title, or with /BRIEF
// only the titles.

#include <string>

#include "tools/common/ascii_case.h"
#include "tools/common/attribute_read.h"
#include "tools/common/engine_error_text.h"
#include "tools/common/engine_handles.h"
#include "tools/common/login_dialogue.h"
#include "tools/common/tool_output.h"
#include "tools/common/tool_run.h"

namespace po {
namespace {

constexpr int kBoardOption = option_index::kFirstOwn;  // "BBOARD/*": the wanted title
constexpr int kBriefOption = option_index::kFirstOwn + 1;

constexpr AttributeCode kTitleAttribute = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kSubjectAttribute = MakeAttribute(kAttrText, 32);

ToolTable Table() {
  ToolTable s;
  s.banner_name = "SHOWBRD";
  s.usage_first_line = "Usage: SHOWBRD /Nname /Ppassword [/Ddirectory] [optional parameters]";
  s.own_patterns = {"BBOARD/*", "BRIEF"};
  s.own_usage_lines = {
      "  /BBOARD/title      -  Displays the messages for this bulletin board.",
      "  /BRIEF             -  Displays only the bulletin board titles.",
  };
  s.usage_ends_with_empty_line = false;
  s.extra_word_capacity = 127;
  s.extra_option_index = kBoardOption;
  s.extra_from_option = ExtraFromOption::kUpperCasedTitle;
  s.restore = SavedWordRestore::kAlways;
  s.login_failure_line = "login error";
  s.logout_at_end = true;
  s.closing_line = "SHOWBRD process successful.";
  return s;
}

// The failed read's line on standard error and the engine's text.
void ReadFailed(const char* what, EngineError code) {
  PrintErrorLine(what);
  PrintEngineError(code);
}

void PrintSubjects(EngineObject* messages) {
  if (FirstEntry(messages) == 0) {
    PrintLine("   empty");
    return;
  }
  do {
    std::string subject;
    if (EngineError code = ReadTextAttribute(messages, kSubjectAttribute, &subject); code != err::kOk) {
      ReadFailed("could not get message subject", code);
      continue;
    }
    PrintLine("   message: " + subject);
  } while (NextEntry(messages) != 0);
}

// The current board of `boards`; a failure inside it is reported and the
// listing goes on with the next board.
void PrintBoard(Session* session, EngineObject* boards, bool brief) {
  std::string title;
  if (EngineError code = ReadTextAttribute(boards, kTitleAttribute, &title); code != err::kOk) {
    ReadFailed("could not get bulletin board name", code);
    return;
  }
  PrintLine("bulletin board: " + title);
  if (brief) return;
  ObjectHandle messages = OpenOwned(session, boards, object_type::kMessages);
  if (!messages) {
    PrintErrorLine("error opening message");
    return;
  }
  PrintSubjects(messages.get());
  PrintLine("");
}

// Walks the boards from the first for the one titled `wanted` (ASCII case
// ignored) and prints it. The exit code; `*found` tells whether it was
// there.
int PrintWantedBoard(Session* session, EngineObject* boards, const std::string& wanted, bool brief, bool* found) {
  do {
    std::string title;
    if (EngineError code = ReadTextAttribute(boards, kTitleAttribute, &title); code != err::kOk) {
      ReadFailed("could not get bulletin board name", code);
      return kExitFailure;
    }
    if (EqualIgnoringAsciiCase(title, wanted)) {
      *found = true;
      PrintBoard(session, boards, brief);
      return kExitSuccess;
    }
  } while (NextEntry(boards) != 0);
  return kExitSuccess;
}

int Job(ToolRun& run) {
  std::string wanted = run.extra_word();
  if (!wanted.empty() && wanted.front() != '#') wanted.insert(wanted.begin(), '#');
  const bool brief = run.OptionGiven(kBriefOption);

  ObjectHandle directory = OpenOwned(run.session(), nullptr, object_type::kDirectory);
  if (!directory) {
    PrintErrorLine("error opening user");
    return kExitFailure;
  }
  ObjectHandle boards = OpenOwned(run.session(), directory.get(), object_type::kBulletinBoards);
  if (!boards) {
    PrintErrorLine("error opening bulletin board");
    return kExitFailure;
  }
  bool found = false;
  if (FirstEntry(boards.get()) == 0) {
    PrintLine("no bulletin boards");
  } else if (!wanted.empty()) {
    if (int result = PrintWantedBoard(run.session(), boards.get(), wanted, brief, &found); result != kExitSuccess) {
      return result;
    }
  } else {
    do {
      PrintBoard(run.session(), boards.get(), brief);
    } while (NextEntry(boards.get()) != 0);
  }
  if (!wanted.empty() && !found) PrintErrorLine("Could not find bulletin board \"" + wanted + "\"");
  return kExitSuccess;
}

}  // namespace
}  // namespace po

int main(int argc, char** argv) { return po::ToolMain(argc, argv, po::Table(), po::Job); }
