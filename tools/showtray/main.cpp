// SHOWTRAY: lists the logged-in user's inbox: the counts, then each
// message's subject, author, priority, date, time and items, or with
// /BRIEF the subjects only.

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/common/attribute_read.h"
#include "tools/common/engine_error_text.h"
#include "tools/common/engine_handles.h"
#include "tools/common/tool_output.h"
#include "tools/common/tool_run.h"

namespace po {
namespace {

constexpr int kBriefOption = option_index::kFirstOwn;

constexpr AttributeCode kTotalAttribute = MakeAttribute(kAttrWord, 11);
constexpr AttributeCode kUnreadAttribute = MakeAttribute(kAttrWord, 12);
constexpr AttributeCode kSubjectAttribute = MakeAttribute(kAttrText, 32);
constexpr AttributeCode kAuthorAttribute = MakeAttribute(kAttrText, 2);
constexpr AttributeCode kPriorityAttribute = MakeAttribute(kAttrEnum40, 0);
constexpr AttributeCode kDateAttribute = MakeAttribute(kAttrLong, 3);
constexpr AttributeCode kTimeAttribute = MakeAttribute(kAttrLong, 4);
constexpr AttributeCode kItemTitleAttribute = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kItemTypeAttribute = MakeAttribute(kAttrWord, 7);

ToolTable Table() {
  ToolTable s;
  s.banner_name = "SHOWTRAY";
  s.usage_first_line = "Usage: SHOWTRAY /Nname /Ppassword [/Ddirectory] [optional parameters]";
  s.own_patterns = {"BRIEF"};
  s.own_usage_lines = {"  /BRIEF             -  Displays only the message subject."};
  s.usage_ends_with_empty_line = true;
  s.login_failure_line = "error logging into post office";
  s.logout_at_end = true;
  s.closing_line = "SHOWTRAY process successful.";
  return s;
}

int Abort(const char* why) {
  PrintErrorLine(why);
  PrintErrorLine("aborting program");
  return kExitFailure;
}

// The failed read's line on standard error and the engine's text.
void ReadFailed(const char* what, EngineError code) {
  PrintErrorLine(what);
  PrintEngineError(code);
}

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// The three low bytes of a packed stamp, as the stamp's text: `order`
// names the byte of each of the three parts, printed with `separator`.
std::string StampText(std::uint32_t packed, const int (&order)[3], char separator) {
  std::string text;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text.push_back(separator);
    text += TwoDigits(static_cast<int>((packed >> (8 * order[i])) & 0xFF));
  }
  return text;
}

const char* PriorityText(std::uint16_t priority) {
  switch (priority) {
    case 0: return "normal";
    case 1: return "low";
    default: return "high";
  }
}

const char* ItemLabel(std::uint16_t type) {
  switch (type) {
    case 1: return "text item       : ";
    case 2: return "image item      : ";
    case 3: return "file item       : ";
    case 4: return "fax item        : ";
    default: return nullptr;
  }
}

void PrintItem(EngineObject* items) {
  std::string title;
  if (EngineError code = ReadTextAttribute(items, kItemTitleAttribute, &title); code != err::kOk) {
    ReadFailed("could not get item title", code);
  }
  std::uint16_t type = 0;
  if (EngineError code = ReadWordAttribute(items, kItemTypeAttribute, &type); code != err::kOk) {
    ReadFailed("could not get item type", code);
  }
  if (const char* label = ItemLabel(type)) {
    PrintLine(label + title);
  } else {
    PrintLine("unknown item type : " + std::to_string(type));
  }
}

// Author, priority, date and time; false after a failed read, which
// leaves the message.
bool PrintHeading(EngineObject* messages) {
  std::string author;
  if (EngineError code = ReadTextAttribute(messages, kAuthorAttribute, &author); code != err::kOk) {
    ReadFailed("Mail engine error getting message author", code);
    return false;
  }
  PrintLine("message author  : " + author);
  std::uint16_t priority = 0;
  if (EngineError code = ReadWordAttribute(messages, kPriorityAttribute, &priority); code != err::kOk) {
    ReadFailed("Mail engine error getting message priority", code);
    return false;
  }
  PrintLine(std::string("priority        : ") + PriorityText(priority));
  std::uint32_t date = 0;
  if (EngineError code = ReadLongAttribute(messages, kDateAttribute, &date); code != err::kOk) {
    ReadFailed("Mail engine error getting message date", code);
    return false;
  }
  constexpr int kMonthDayYear[3] = {1, 0, 2};
  PrintLine("date            : " + StampText(date, kMonthDayYear, '/'));
  std::uint32_t time = 0;
  if (EngineError code = ReadLongAttribute(messages, kTimeAttribute, &time); code != err::kOk) {
    ReadFailed("Mail engine error getting message time", code);
    return false;
  }
  constexpr int kHourMinuteSecond[3] = {2, 1, 0};
  PrintLine("time            : " + StampText(time, kHourMinuteSecond, ':'));
  return true;
}

void PrintMessage(ToolRun& run, EngineObject* messages, bool brief) {
  std::string subject;
  if (EngineError code = ReadTextAttribute(messages, kSubjectAttribute, &subject); code != err::kOk) {
    ReadFailed("Mail engine error getting message subject", code);
    return;
  }
  if (brief) {
    PrintLine(subject);
    return;
  }
  PrintLine("message subject : " + subject);
  if (!PrintHeading(messages)) return;
  ObjectHandle items = OpenOwned(run.session(), messages, object_type::kItems);
  if (!items) {
    PrintErrorLine("error opening item");
    return;
  }
  if (FirstEntry(items.get()) == 0) {
    PrintLine("no items");
  } else {
    do {
      PrintItem(items.get());
    } while (NextEntry(items.get()) != 0);
  }
  items.reset();
  PrintLine("");
}

// The counts line (on standard error, with an empty line after it). A
// count that could not be read counts as 0.
void PrintCounts(EngineObject* inbox) {
  std::uint16_t total = 0;
  if (EngineError code = ReadWordAttribute(inbox, kTotalAttribute, &total); code != err::kOk) {
    total = 0;
    ReadFailed("error getting the total number of messages", code);
  }
  std::uint16_t unread = 0;
  if (EngineError code = ReadWordAttribute(inbox, kUnreadAttribute, &unread); code != err::kOk) {
    unread = 0;
    ReadFailed("error logging into session", code);
  }
  const int read = int{total} - int{unread};
  PrintErrorLine(std::to_string(total) + " message" + (total > 1 ? "s   " : "   ") + std::to_string(unread) +
                 " new   " + std::to_string(read) + " read");
  PrintErrorLine("");
}

int Job(ToolRun& run) {
  // An inbox object without its record (a mailbox file that names none)
  // opened no inbox.
  ObjectHandle inbox = OpenOwned(run.session(), nullptr, object_type::kInbox);
  if (!inbox || CurrentEntry(inbox.get()) == 0) return Abort("error opening inbox");
  PrintCounts(inbox.get());
  ObjectHandle messages = OpenOwned(run.session(), inbox.get(), object_type::kMessages);
  if (!messages) return Abort("error opening message");
  const bool brief = run.OptionGiven(kBriefOption);
  if (FirstEntry(messages.get()) == 0) {
    PrintLine("no messages");
  } else {
    do {
      PrintMessage(run, messages.get(), brief);
    } while (NextEntry(messages.get()) != 0);
  }
  return kExitSuccess;
}

}  // namespace
}  // namespace po

int main(int argc, char** argv) { return po::ToolMain(argc, argv, po::Table(), po::Job); }
