#include "tools/prunebox/prunebox.h"

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "tools/common/attribute_read.h"
#include "tools/common/engine_error_text.h"
#include "tools/common/engine_handles.h"
#include "tools/common/field_prompt.h"
#include "tools/common/tool_output.h"
#include "tools/prunebox/match_rows.h"

namespace po::prunebox {
namespace {

constexpr int kArchiveOption = option_index::kFirstOwn;
constexpr int kAutoOption = option_index::kFirstOwn + 1;

constexpr AttributeCode kSubjectAttribute = MakeAttribute(kAttrText, 32);
constexpr AttributeCode kAuthorAttribute = MakeAttribute(kAttrText, 2);
constexpr AttributeCode kDateAttribute = MakeAttribute(kAttrLong, 3);
constexpr AttributeCode kTimeAttribute = MakeAttribute(kAttrLong, 4);
constexpr AttributeCode kFolderTitleAttribute = MakeAttribute(kAttrText, 3);

constexpr FieldShape kArchiveNameField{40, 67, false};
constexpr FieldShape kAnswerField{4, 4, false};
constexpr const char* kTrashTitle = "Trash";
constexpr std::size_t kSummaryIndent = 34;

// What tells an archived message's inbox copy: subject and author as exact
// texts, date and time as stored.
struct MessageStamp {
  std::string subject;
  std::string author;
  std::uint32_t date = 0;
  std::uint32_t time = 0;

  bool operator==(const MessageStamp&) const = default;
};

// Reads the stamp of the current message: null, or the name of the field
// that could not be read with the engine's code in `*code`.
const char* ReadStamp(EngineObject* messages, MessageStamp* stamp, EngineError* code) {
  if ((*code = ReadTextAttribute(messages, kSubjectAttribute, &stamp->subject)) != err::kOk) return "subject";
  if ((*code = ReadTextAttribute(messages, kAuthorAttribute, &stamp->author)) != err::kOk) return "author";
  if ((*code = ReadLongAttribute(messages, kDateAttribute, &stamp->date)) != err::kOk) return "date";
  if ((*code = ReadLongAttribute(messages, kTimeAttribute, &stamp->time)) != err::kOk) return "time";
  return nullptr;
}

enum class Search { kInboxEmpty, kNoMatch, kMatch };

// How a row's match ended.
enum class Outcome { kGoOn, kInboxEmpty, kEscaped };

class Pruning {
 public:
  Pruning(EngineObject* archive, EngineObject* inbox, EngineObject* trash, bool prompt)
      : archive_(archive), inbox_(inbox), trash_(trash), prompt_(prompt), rows_(*CurrentConsole()) {}

  int Run() {
    PrintLine(std::string("Author").append(14, ' ') + "Date     " + std::string("Subject").append(32, ' ') +
              "Status    ");
    for (std::uint32_t id = FirstEntry(archive_); id != 0; id = NextEntry(archive_)) {
      switch (MatchOne()) {
        case Outcome::kGoOn: break;
        case Outcome::kInboxEmpty: PrintLine("The inbox is empty"); return ExitCode();
        case Outcome::kEscaped: return kExitFailure;
      }
    }
    PrintSummary();
    return ExitCode();
  }

 private:
  int ExitCode() const { return failed_ ? kExitFailure : kExitSuccess; }

  Outcome MatchOne() {
    rows_.BeginRow();
    MessageStamp stamp;
    EngineError code = err::kOk;
    if (const char* field = ReadStamp(archive_, &stamp, &code)) {
      PrintErrorLine(std::string("Error getting the archive message ") + field);
      PrintEngineError(code);
      return Outcome::kGoOn;
    }
    rows_.Columns(RowColumns(stamp.author, stamp.date, stamp.subject));
    switch (FindInInbox(stamp)) {
      case Search::kInboxEmpty: rows_.EndRowEarly(); return Outcome::kInboxEmpty;
      case Search::kNoMatch:
        rows_.Status("No Match  ", false);
        ++not_matched_;
        return Outcome::kGoOn;
      case Search::kMatch: break;
    }
    ++matched_;
    if (prompt_) {
      rows_.Matched();
      std::string answer;
      if (!PromptForValue("Message matched: Delete? ", kAnswerField, &answer)) {
        rows_.EndRowEarly();
        return Outcome::kEscaped;
      }
      if (answer.empty() || (answer[0] != 'y' && answer[0] != 'Y')) {
        rows_.Status("Not Deleted", true);
        return Outcome::kGoOn;
      }
    }
    // The row ends before a failure is told, so that it stays whole.
    const EngineError removed = RemoveMatch();
    rows_.Status("Deleted   ", prompt_);
    if (removed == err::kOk) {
      ++deleted_;
    } else {
      PrintErrorLine(trash_ != nullptr ? "Error moving the message" : "Error deleting the message");
      PrintEngineError(removed);
      failed_ = true;
    }
    return Outcome::kGoOn;
  }

  // From the newest inbox message back; a message whose fields cannot be
  // read is passed over and noted.
  Search FindInInbox(const MessageStamp& wanted) {
    if (LastEntry(inbox_) == 0) return Search::kInboxEmpty;
    do {
      MessageStamp stamp;
      EngineError code = err::kOk;
      if (ReadStamp(inbox_, &stamp, &code) != nullptr) {
        warning_ = true;
        continue;
      }
      if (stamp == wanted) return Search::kMatch;
    } while (PreviousEntry(inbox_) != 0);
    return Search::kNoMatch;
  }

  // Moves the matched inbox message to "Trash", or deletes it when the
  // user has no such folder: the engine's result.
  EngineError RemoveMatch() {
    return trash_ != nullptr ? MoveMessage(trash_, inbox_, 0, nullptr) : DeleteEntry(inbox_);
  }

  void PrintSummary() const {
    const std::string indent(kSummaryIndent, ' ');
    if (warning_) PrintLine(indent + "WARNING: Your inbox might be corrupted.");
    PrintLine(indent + "Number of messages not matched  : " + std::to_string(not_matched_));
    PrintLine("Number of messages matched      : " + std::to_string(matched_));
    PrintLine("Number of messages deleted      : " + std::to_string(deleted_));
  }

  EngineObject* archive_;
  EngineObject* inbox_;
  EngineObject* trash_;
  bool prompt_;
  MatchRows rows_;
  std::uint16_t not_matched_ = 0;
  std::uint16_t matched_ = 0;
  std::uint16_t deleted_ = 0;
  bool warning_ = false;
  bool failed_ = false;
};

int Fail(const std::string& why) {
  PrintErrorLine(why);
  return kExitFailure;
}

}  // namespace

ToolTable Table() {
  ToolTable s;
  s.banner_name = "PRUNEBOX ";
  s.usage_first_line = "Usage: PRUNEBOX /Nname /Ppassword [/Ddirectory] [optional parameters]";
  s.own_patterns = {"ARCHIVE/*", "AUTO"};
  s.own_usage_lines = {"  /AUTO              -  Deletes messages without prompting."};
  s.usage_ends_with_empty_line = true;
  s.extra_word_capacity = 79;
  s.extra_option_index = kArchiveOption;
  s.extra_from_option = ExtraFromOption::kAsGiven;
  s.restore = SavedWordRestore::kAfterSecondNameTry;
  s.login_failure_line = "error logging into post office";
  s.logout_at_end = false;
  s.closing_line = "PRUNEBOX process successful.";
  return s;
}

int Job(ToolRun& run) {
  std::string name = run.extra_word();
  // Plain words were given but none was left for the archive: the log-in
  // moved it into the post office values.
  if (name.empty() && run.PlainWordsGiven() && !PromptForValue("archive name: ", kArchiveNameField, &name)) {
    return kExitFailure;
  }
  Session* session = run.session();
  // Only read: a missing archive file is not made.
  ObjectHandle archive(OpenExistingArchive(session, name.c_str()));
  if (!archive) return Fail("Error opening archive \"" + name + "\"");
  ObjectHandle inbox = OpenOwned(session, nullptr, object_type::kInbox);
  if (!inbox || CurrentEntry(inbox.get()) == 0) return Fail("Error opening inbox");
  ObjectHandle messages = OpenOwned(session, inbox.get(), object_type::kMessages);
  if (!messages) return Fail("error opening message on inbox");
  ObjectHandle folders = OpenOwned(session, inbox.get(), object_type::kFolders);
  if (!folders) return Fail("error opening folder");
  ObjectHandle trash;
  if (FindEntry(folders.get(), kFolderTitleAttribute, kTrashTitle, find_mode::kExact) != 0) {
    trash = OpenOwned(session, folders.get(), object_type::kMessages);
    if (!trash) return Fail("error opening message on trash folder");
  }
  PrintLine("Matching messages from archive \"" + name + "\"");
  if (FirstEntry(archive.get()) == 0) {
    PrintLine("There were no messages found in the archive");
    return kExitSuccess;
  }
  return Pruning(archive.get(), messages.get(), trash.get(), !run.OptionGiven(kAutoOption)).Run();
}

}  // namespace po::prunebox
