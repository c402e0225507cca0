#include "tools/showbook/showbook.h"

#include "tools/common/attribute_read.h"
#include "tools/common/engine_error_text.h"
#include "tools/common/engine_handles.h"
#include "tools/common/login_dialogue.h"
#include "tools/common/tool_output.h"

namespace po::showbook {
namespace {

constexpr AttributeCode kLocationAttribute = MakeAttribute(kAttrWord, 19);
constexpr AttributeCode kNameAttribute = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kAddressAttribute = MakeAttribute(kAttrText, 5);
constexpr AttributeCode kCommentAttribute = MakeAttribute(kAttrText, 4);

// Each location option, its filter bit and the letter it selects. "R"
// selects the hub-reached remote users 'r', "S" the plain remote users 'R'.
struct LocationOption {
  int index;
  std::uint16_t bit;
  char letter;
};
constexpr LocationOption kLocationOptions[] = {
    {kLocalOption, 1, 'L'},       {kHubRemoteOption, 2, 'r'},     {kPostOfficeOption, 16, 'P'},
    {kRemoteOption, 4, 'R'},      {kHubPostOfficeOption, 8, 'p'}, {kAliasOption, 32, 'a'},
};

int Abort() {
  PrintErrorLine("aborting program");
  return kExitFailure;
}

// The failed read's line, the engine's text and the abort line.
int ReadFailed(const char* what, EngineError code) {
  PrintErrorLine(what);
  PrintEngineError(code);
  return Abort();
}

std::string Column(const std::string& text, std::size_t cut, std::size_t width) {
  std::string column = text.substr(0, cut);
  column.resize(width, ' ');
  return column;
}

// Prints the current entry when it passes the filter; kExitSuccess, or the
// exit code after a failed read.
int PrintEntry(EngineObject* directory, std::uint16_t filter, bool brief) {
  std::uint16_t location = 0;
  if (ReadWordAttribute(directory, kLocationAttribute, &location) != err::kOk) {
    PrintErrorLine("could not get user's location");
    return Abort();
  }
  const char letter = static_cast<char>(location & 0xFF);
  if (!Selected(filter, letter)) return kExitSuccess;

  std::string name;
  if (EngineError code = ReadTextAttribute(directory, kNameAttribute, &name); code != err::kOk) {
    return ReadFailed("could not get user's name", code);
  }
  if (brief) {
    PrintLine(name);
    return kExitSuccess;
  }
  std::string address;
  if (EngineError code = ReadTextAttribute(directory, kAddressAttribute, &address); code != err::kOk) {
    return ReadFailed("could not get user's address", code);
  }
  std::string comment;
  if (EngineError code = ReadTextAttribute(directory, kCommentAttribute, &comment); code != err::kOk) {
    return ReadFailed("could not get user's comment", code);
  }
  PrintLine(EntryLine(name, letter, address, comment));
  return kExitSuccess;
}

}  // namespace

const ToolTable& Table() {
  static const ToolTable table = [] {
    ToolTable s;
    s.banner_name = "SHOWBOOK ";
    s.usage_first_line = "Usage: SHOWBOOK /Nname /Ppassword [/Ddirectory] [optional parameters]";
    s.own_patterns = {"L", "R", "P", "S", "H", "A", "BRIEF"};
    s.own_usage_lines = {
        "  /L                 -  Displays only local users.",
        "  /R                 -  Displays only remote users \"R\".",
        "  /P                 -  Dipslays only post offices \"P\".",
        "  /S                 -  Displays only remote stand alone users \"r\".",
        "  /H                 -  Displays only remote post offices accessed through",
        "                        another remote post office used as a hub \"p\".",
        "  /A                 -  Displays only aliases \"A\".",
    };
    s.usage_ends_with_empty_line = true;
    s.restore = SavedWordRestore::kAfterSecondNameTry;
    s.login_failure_line = "error logging into post office";
    s.logout_at_end = true;
    s.closing_line = "SHOWBOOK process successful.";
    return s;
  }();
  return table;
}

std::uint16_t FilterBits(const ToolRun& run) {
  std::uint16_t filter = 0;
  for (const LocationOption& option : kLocationOptions) {
    if (run.OptionGiven(option.index)) filter |= option.bit;
  }
  return filter;
}

bool Selected(std::uint16_t filter, char letter) {
  if (filter == 0) return true;
  for (const LocationOption& option : kLocationOptions) {
    if ((filter & option.bit) != 0 && option.letter == letter) return true;
  }
  return false;
}

std::string EntryLine(const std::string& name, char letter, const std::string& address,
                      const std::string& comment) {
  return Column(name, 38, 40) + Column(std::string(1, letter), 1, 3) + Column(address, 17, 18) +
         Column(comment, 17, 18);
}

int Job(ToolRun& run) {
  ObjectHandle directory = OpenOwned(run.session(), nullptr, object_type::kDirectory);
  if (!directory) {
    PrintErrorLine("error opening user object");
    return Abort();
  }
  const std::uint16_t filter = FilterBits(run);
  const bool brief = run.OptionGiven(kBriefOption);
  if (FirstEntry(directory.get()) == 0) {
    PrintLine("directory is empty");
    return kExitSuccess;
  }
  do {
    if (int result = PrintEntry(directory.get(), filter, brief); result != kExitSuccess) return result;
  } while (NextEntry(directory.get()) != 0);
  return kExitSuccess;
}

}  // namespace po::showbook
