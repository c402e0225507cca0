// ROSTER: tells the logged-in user which public mailing lists hold them.

#include <array>
#include <string>

#include "tools/common/attribute_read.h"
#include "tools/common/engine_error_text.h"
#include "tools/common/engine_handles.h"
#include "tools/common/roster_key.h"
#include "tools/common/tool_output.h"
#include "tools/common/tool_run.h"

namespace po {
namespace {

constexpr AttributeCode kTitleAttribute = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kParticipantNameAttribute = MakeAttribute(kAttrText, 3);

ToolTable Table() {
  ToolTable s;
  s.banner_name = "ROSTER";
  s.usage_first_line = "Usage: ROSTER /Nname /Ppassword [/Ddirectory] [optional parameters]";
  s.restore = SavedWordRestore::kAfterSecondNameTry;
  s.login_failure_line = "login error";
  s.closing_line = "ROSTER process successful.";
  return s;
}

int Abort() {
  PrintErrorLine("aborting program");
  return kExitFailure;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Tests the current list; sets `found` when the user is one of its
// participants.
int TestList(ToolRun& run, EngineObject* lists, const std::string& key, bool* found) {
  std::string title;
  if (EngineError code = ReadTextAttribute(lists, kTitleAttribute, &title); code != err::kOk) {
    PrintErrorLine("fatal error getting mailing list title");
    PrintEngineError(code);
    return Abort();
  }
  ObjectHandle participants = OpenOwned(run.session(), lists, object_type::kParticipants);
  if (!participants) {
    PrintErrorLine("fatal error opening a participant object type");
    return Abort();
  }
  *found = FindEntry(participants.get(), kParticipantNameAttribute, key.c_str(), find_mode::kExact) != 0;
  if (*found) PrintLine(Quoted(run.user_name()) + " is in mailing list " + Quoted(title));
  return kExitSuccess;
}

// The participants hold the user under the directory's own name, so the
// key is the name of the entry that logged in, whatever spelling or alias
// was typed; only when the engine cannot give it is the typed name turned
// around.
std::string SearchKey(ToolRun& run) {
  std::array<char, 256> name{};
  if (GetUserDirectoryName(run.session(), name.data(), name.size()) != 0) return name.data();
  return RosterSearchKey(run.user_name());
}

int Job(ToolRun& run) {
  ObjectHandle directory = OpenOwned(run.session(), nullptr, object_type::kDirectory);
  if (!directory) {
    PrintErrorLine("fatal error opening user object");
    return Abort();
  }
  ObjectHandle lists = OpenOwned(run.session(), nullptr, object_type::kPublicLists);
  if (!lists) {
    PrintErrorLine("fatal error opening mailing list object");
    return Abort();
  }
  const std::string key = SearchKey(run);
  int count = 0;
  if (FirstEntry(lists.get()) == 0) {
    PrintLine("no mailing lists in this post office");
  } else {
    do {
      bool found = false;
      if (int result = TestList(run, lists.get(), key, &found); result != kExitSuccess) return result;
      if (found) ++count;
    } while (NextEntry(lists.get()) != 0);
  }
  if (count == 0) PrintLine(Quoted(run.user_name()) + " is not in any public mailing lists");
  return kExitSuccess;
}

}  // namespace
}  // namespace po

int main(int argc, char** argv) { return po::ToolMain(argc, argv, po::Table(), po::Job); }
