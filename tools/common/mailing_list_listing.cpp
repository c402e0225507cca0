/*
 * Walks a mailing list cursor forward, printing each wanted title and, unless brief output is
 * chosen, the participants opened beneath that entry. The first failure stops the walk, and its
 * exit code passes up unchanged. The table built here gives such a tool its options and its log-in
 * behaviour.
 */
#include "tools/common/mailing_list_listing.h"

#include "tools/common/attribute_read.h"
#include "tools/common/engine_error_text.h"
#include "tools/common/engine_handles.h"
#include "tools/common/login_dialogue.h"
#include "tools/common/tool_output.h"

namespace po {
namespace {

constexpr AttributeCode kTitleAttribute = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kParticipantNameAttribute = MakeAttribute(kAttrText, 3);

int Aborted(EngineError code) {
  PrintEngineError(code);
  PrintErrorLine("aborting program");
  return kExitFailure;
}

int PrintParticipants(Session* session, EngineObject* list) {
  ObjectHandle participants = OpenOwned(session, list, object_type::kParticipants);
  if (!participants) {
    PrintErrorLine("error opening a participant object type");
    return kExitFailure;
  }
  // The loop below reads before it moves, so an object without a first entry must be kept out of
  // it.
  if (FirstEntry(participants.get()) == 0) {
    PrintLine("   empty");
  } else {
    do {
      std::string name;
      if (EngineError code = ReadTextAttribute(participants.get(), kParticipantNameAttribute, &name);
          code != err::kOk) {
        PrintErrorLine("could not get user name");
        return Aborted(code);
      }
      PrintLine("   name: " + name);
    } while (NextEntry(participants.get()) != 0);
  }
  PrintLine("");
  return kExitSuccess;
}

// The current list of `lists`.
int PrintOneList(Session* session, EngineObject* lists, const ListingChoice& choice) {
  std::string title;
  if (EngineError code = ReadTextAttribute(lists, kTitleAttribute, &title); code != err::kOk) {
    PrintErrorLine("bad get of mailing list name");
    // Both branches return kExitFailure; the choice only decides whether the engine's text and the
    // abort line are printed too.
    return choice.explain_title_failure ? Aborted(code) : kExitFailure;
  }
  // The comparison is exact, case included. A list that does not match counts as success so that
  // the walk goes on, and it also goes on after a match, so a second list with the same title is
  // printed as well.
  if (!choice.wanted_title.empty() && choice.wanted_title != title) return kExitSuccess;
  PrintLine("mailing list: " + title);
  if (choice.brief) return kExitSuccess;
  return PrintParticipants(session, lists);
}

}  // namespace

ToolTable MailingListToolTable(const char* banner_name, const char* usage_first_line, const char* closing_line) {
  ToolTable s;
  s.banner_name = banner_name;
  s.usage_first_line = usage_first_line;
  s.own_patterns = {"ROSTER*", "BRIEF"};
  s.own_usage_lines = {
      "  /ROSTER/title       -  Display the participants for this mailing list.",
      "  /BRIEF             -  Display only the mailing list title.",
  };
  s.extra_word_capacity = 127;
  s.extra_option_index = kRosterOption;
  s.extra_from_option = ExtraFromOption::kUpperCasedTitle;
  s.restore = SavedWordRestore::kAfterSecondNameTry;
  s.login_failure_line = "login error";
  s.closing_line = closing_line;
  return s;
}

// `lists` must already stand on an entry, since the first one is printed before NextEntry is
// called.
int PrintMailingLists(Session* session, EngineObject* lists, const ListingChoice& choice) {
  do {
    if (int result = PrintOneList(session, lists, choice); result != kExitSuccess) return result;
  } while (NextEntry(lists) != 0);
  return kExitSuccess;
}

}  // namespace po
