/*
 * Turns a given or typed name into a logged-in user and ends the program when a step fails.
 * LogInUser finds a directory entry, follows aliases to the real user, opens that user's mailbox,
 * checks the password and stamps the entry. The steps hand their results on through ArchiverState
 * and cannot change places: the entry gives the user number, the number names the mailbox file,
 * and the mailbox holds the stored password and the failure count. Changes to the mailbox and to
 * the directory entry are made under the lock of the file concerned.
 */
#include "archiver/user_login.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archiver/archiver_state.h"
#include "archiver/cipher/cipher_layer.h"
#include "archiver/command_options.h"
#include "archiver/console_fields.h"
#include "archiver/date_text.h"
#include "archiver/directory_names.h"
#include "archiver/files/fatal_end.h"
#include "archiver/password_change.h"
#include "archiver/post_office_opening.h"
#include "archiver/quit_program.h"
#include "archiver/storage/number_lookups.h"
#include "archiver/storage/numbered_files.h"
#include "archiver/storage/space_allocation.h"

namespace po::archiver {
namespace {

constexpr int kNameAttempts = 3;
constexpr int kNameWidth = 30;
constexpr int kMaxNameLength = 126;
constexpr int kPasswordWidth = 10;
constexpr int kDefaultTries = 3;
// A post-office log-in waits this many tenths of a second after a wrong
// password.
constexpr int kPostOfficePause = 20;
// Aliases link to an entry that is no alias; a chain of more is damaged.
constexpr int kMaxAliasHops = 8;

// Low byte first: bytes 05 01 give 0x0105. `at` may be at most 16.
std::uint16_t Word(const std::array<std::uint8_t, 18>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string JoinWords(const std::vector<std::string>& words, std::size_t count) {
  std::string name;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) name += ' ';
    name += words[i];
  }
  return name;
}

// The normalised name looked up; 0 when it is not in the directory.
Dbp LookUp(ArchiverState& state, std::string name) {
  const std::uint16_t length = NormalizeNameList(name);
  // Tested after normalising, so text that reduces to nothing finds nobody.
  if (name.empty()) return 0;
  return FindDirectoryEntryByName(state.post_office_file, name, length);
}

// "Smith, Jane" as typed becomes "Jane Smith".
std::string ReorderTypedName(const std::string& typed) {
  // Only the first comma splits: "Smith, Jane, Dr" becomes "Jane, Dr Smith".
  const std::size_t comma = typed.find(',');
  if (comma == std::string::npos) return typed;
  std::size_t first = comma + 1;
  while (first < typed.size() && typed[first] == ' ') ++first;
  return typed.substr(first) + " " + typed.substr(0, comma);
}

struct FoundName {
  Dbp entry = 0;
  std::string password_word;
  bool has_password_word = false;
};

// The plain words as a name; with two or more, the last may be the password.
FoundName FindFromWords(ArchiverState& state) {
  FoundName found;
  const std::vector<std::string>& words = state.plain_words;
  // The shorter name is tried first and wins: if both "Jane" and "Jane Smith" are in the
  // directory, the words Jane Smith select Jane, with "Smith" as the password.
  if (words.size() >= 2) {
    found.entry = LookUp(state, JoinWords(words, words.size() - 1));
    if (found.entry != 0) {
      found.password_word = words.back();
      found.has_password_word = true;
    }
  }
  if (found.entry == 0) found.entry = LookUp(state, JoinWords(words, words.size()));
  return found;
}

FoundName FindUser(ArchiverState& state) {
  // The command's name serves the first attempt only; after that the user is prompted. A name from
  // the option is looked up as given, without the comma reordering of a typed one.
  for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
    FoundName found;
    const OptionRecord& name_option = state.options[kNameOption];
    if (attempt == 1 && !state.plain_words.empty()) {
      found = FindFromWords(state);
    } else if (attempt == 1 && state.use_options && name_option.given() && name_option.first_value()) {
      found.entry = LookUp(state, name_option.first_value()->text);
    } else {
      SetInputMask(false);
      std::string typed;
      const std::int16_t result = PromptField("Name: ", typed, kNameWidth, kMaxNameLength);
      if (result == kEditEscaped) QuitProgram(2);
      // An empty answer uses up an attempt, but without the message.
      if (result == 0) continue;
      found.entry = LookUp(state, ReorderTypedName(typed));
    }
    if (found.entry != 0) return found;
    PrintText("name not in directory\n");
  }
  QuitProgram(1);
}

[[noreturn]] void RemoteRefused() {
  PrintText("Remote users may not access mail locally.");
  QuitProgram(1);
}

// Follows an alias to its user; refuses every other remote entry.
Dbp ResolveEntry(ArchiverState& state, Dbp entry) {
  DbFileObject& dirvault = state.post_office_file;
  // Up to eight links are followed, so a ring of aliases ends in refusal instead of looping for
  // ever.
  for (int hops = 0;; ++hops) {
    const std::uint16_t flags = ReadDbWord(dirvault, entry + kEntryFlags);
    // Local entries and post offices, remote or not, end the walk here.
    if ((flags & entry_flag::kRemote) == 0 || (flags & entry_flag::kPostOffice) != 0) return entry;
    const bool alias = (flags & entry_flag::kAlias) != 0 && (flags & entry_flag::kNoMailbox) != 0;
    if (!alias || hops == kMaxAliasHops) RemoteRefused();
    // Keeps the alias the user came in by; later hops do not replace it.
    if (state.first_alias == 0) state.first_alias = entry;
    const Dbp location = ReadDbLong(dirvault, entry + kEntryLocation);
    const std::int32_t target =
        location == 0 ? 0 : static_cast<std::int32_t>(ReadDbLong(dirvault, location + kLocationLinkedNumber));
    entry = EntryByNumber(dirvault, target);
    if (entry == 0) RemoteRefused();
  }
}

[[noreturn]] void MailboxUnusable(std::string_view text) {
  PrintText(text);
  QuitProgram(1);
}

void OpenMailbox(ArchiverState& state) {
  DbFileObject& mailbox = state.mailbox_file;
  // A number of 0 or below names no mailbox file (0 is the post office
  // file's own number in the cipher layer).
  if (state.user_number <= 0) MailboxUnusable("Database file cannot be found.");
  mailbox.path = BuildNumberedFileName(state.post_office_directory, "USR", state.user_number, 0);
  mailbox.file_number = state.user_number;
  if (!OpenDbFile(mailbox, 0)) {
    mailbox.handle = kNoHandle;
    MailboxUnusable("Database file cannot be found.");
  }
  // Checked before the other fields are read, because their offsets are only known to hold for
  // this level.
  if (ReadDbWord(mailbox, kLevelField) != kKnownLevel) MailboxUnusable("Incompatible database.");
  state.inbox_head = ReadDbLong(mailbox, kInboxHead);
  const Dbp user_record = ReadDbLong(mailbox, kUserRecordField);
  // Comes before the password question, so a locked mailbox stays closed even to the right
  // password.
  if ((*MapDbOffset(mailbox, user_record + kMailboxFlags) & kMailboxLocked) != 0) {
    PrintText("Your mailbox is locked. Please see your administrator.");
    QuitProgram(-1);
  }
}

// Takes the resolved user's entry, not the alias. Must run before OpenMailbox, which builds the
// file name from user_number.
void TakeEntry(ArchiverState& state, Dbp entry) {
  DbFileObject& dirvault = state.post_office_file;
  state.user_entry = entry;
  state.entry_flags = ReadDbWord(dirvault, entry + kEntryFlags);
  state.user_display_name = FormatDirectoryName(dirvault, entry);
  state.user_number = static_cast<std::int32_t>(ReadDbLong(dirvault, entry + kEntryUserNumber));
}

// 0 when a stored empty password meets a policy that needs none; the
// log-in then counts as verified.
bool PasswordRequired(ArchiverState& state) {
  // The stored length is one more than the characters, so 1 means an empty password.
  if (ReadDbWord(state.mailbox_file, kStoredPasswordLength) == 1 &&
      PolicyOf(state).minimum_word == LoginPolicy::kNoPasswordNeeded) {
    SetPasswordVerified(true);
    return false;
  }
  return true;
}

// The password given with the command: the last plain word, else "P*".
// One longer than the engine stores is dropped.
bool GivenPassword(ArchiverState& state, const FoundName& found, std::string* password) {
  // A password dropped for its length costs no try: the caller sees none given, and AskPassword
  // prompts.
  const OptionRecord& option = state.options[kPasswordOption];
  if (found.has_password_word) {
    *password = found.password_word;
  } else if (state.use_options && option.given() && option.first_value()) {
    *password = option.first_value()->text;
  } else {
    return false;
  }
  if (password->size() <= kMaxPasswordLength) return true;
  PrintText("Tarnwick password too long.");
  password->clear();
  return false;
}

// A post office entry has two valid passwords: its mailbox's own and the one stored in the post
// office file.
bool PasswordFits(ArchiverState& state, std::string_view candidate) {
  if (CheckStoredPassword(state.mailbox_file, candidate)) return true;
  return (state.entry_flags & entry_flag::kPostOffice) != 0 && CheckStoredPassword(state.post_office_file, candidate);
}

std::uint16_t RecordedFailures(ArchiverState& state) {
  const Dbp user_record = ReadDbLong(state.mailbox_file, kUserRecordField);
  return ReadDbWord(state.mailbox_file, user_record + kFailedLogins);
}

// Asks until the password fits or the tries are used up. Every wrong
// password of a user is counted in the UserRecord at once, so that
// neither Escape nor a killed program escapes the lock-out.
bool AskPassword(ArchiverState& state, bool have_candidate, std::string& candidate) {
  const bool post_office = (state.entry_flags & entry_flag::kPostOffice) != 0;
  const LoginPolicy policy = PolicyOf(state);
  int tries = kDefaultTries;
  // With a limit, only what earlier log-ins left over remains: 5 allowed and 3 recorded give 2
  // tries. Without one, the default of 3 applies.
  if (policy.failures_allowed != 0) {
    // A count already at the limit (the lock bit clear) still gives one try.
    tries = std::max(1, policy.failures_allowed - static_cast<int>(RecordedFailures(state)));
  }
  for (int failures = 0; failures < tries;) {
    if (!have_candidate) {
      SetInputMask(true);
      candidate.clear();
      if (PromptField("Password: ", candidate, kPasswordWidth, kMaxPasswordLength) == kEditEscaped) QuitProgram(2);
    }
    if (PasswordFits(state, candidate)) return true;
    PrintText("password is incorrect\n");
    // A password given with the command is tried once; the next round prompts.
    have_candidate = false;
    ++failures;
    if (post_office) {
      // No wait after the last try, since the log-in ends there.
      if (failures < tries) CurrentEnv()->WaitTenths(kPostOfficePause);
    } else {
      // When the policy sets no limit, this writes 0 instead of a count.
      RecordLoginFailures(state, policy.failures_allowed, 1);
    }
  }
  return false;
}

// Runs last in the log-in, so a refused one leaves the earlier date and time in place.
void StampLogin(ArchiverState& state) {
  DbFileObject& dirvault = state.post_office_file;
  LockDbFile(dirvault);
  WriteDbLong(dirvault, state.user_entry + kEntryDate, GetDosDate());
  WriteDbLong(dirvault, state.user_entry + kEntryTime, GetDosTime());
  UnlockDbFile(dirvault);
}

}  // namespace

LoginPolicy PolicyOf(const ArchiverState& state) {
  LoginPolicy policy;
  policy.flags = Word(state.policy, 2);
  policy.minimum_word = Word(state.policy, 4);
  policy.lifetime_days = Word(state.policy, 6);
  policy.failures_allowed = Word(state.policy, 8);
  return policy;
}

bool CheckStoredPassword(DbFileObject& file, std::string_view candidate) {
  const Dbp stored = ReadDbLong(file, kStoredPassword);
  if (stored == 0) return false;
  const std::uint16_t length = ReadDbWord(file, kStoredPasswordLength);
  // The length counts the closing zero, so 0 cannot be valid, and one beyond the block would reach
  // past its end.
  if (length == 0 || length > kPasswordSize) return false;
  PasswordBlock block{};
  std::memcpy(block.data(), MapDbOffset(file, stored, kPasswordSize), kPasswordSize);
  return PasswordMatches(file.handle, block.data(), candidate, length);
}

void RecordLoginFailures(ArchiverState& state, std::uint16_t allowed, std::uint16_t failures) {
  DbFileObject& mailbox = state.mailbox_file;
  // The verified flag is raised only while the mailbox is written, then put back, so counting a
  // wrong password does not leave the user verified.
  const bool verified = PasswordVerified();
  SetPasswordVerified(true);
  LockDbFile(mailbox);
  // Read under the lock, so that adding to the count and storing it form one step.
  const Dbp user_record = ReadDbLong(mailbox, kUserRecordField);
  std::uint32_t count = 0;
  // The sum stops at 65535; wrapping round to a small number would lose the lock-out.
  if (failures != 0 && allowed != 0) count = std::min<std::uint32_t>(0xFFFF, ReadDbWord(mailbox, user_record + kFailedLogins) + failures);
  WriteDbWord(mailbox, user_record + kFailedLogins, static_cast<std::uint16_t>(count));
  // With 5 allowed, a count going from 4 to 5 sets the bit. Nothing here clears it, not even
  // setting the count to 0.
  if (allowed != 0 && count >= allowed) *MapDbOffsetForWrite(mailbox, user_record + kMailboxFlags) |= kMailboxLocked;
  UnlockDbFile(mailbox);
  SetPasswordVerified(verified);
}

void SetPassword(ArchiverState& state, std::string_view password) {
  DbFileObject& mailbox = state.mailbox_file;
  // Longer text is cut to 63 characters. "ledger" gives 7, and an empty password gives 1, the
  // value PasswordRequired looks for.
  const std::size_t length = std::min<std::size_t>(password.size(), kMaxPasswordLength) + 1;
  PasswordBlock block{};
  std::memcpy(block.data(), password.data(), length - 1);
  EncodePassword(mailbox.handle, block, length);
  LockDbFile(mailbox);
  WriteDbWord(mailbox, kStoredPasswordLength, static_cast<std::uint16_t>(length));
  // The new block goes to the file's end and the link is then pointed at it; the old block is not
  // overwritten. Taking space needs the lock held here.
  WriteDbLong(mailbox, kStoredPassword, AppendDbBlob(mailbox, kPasswordSize, block.data()));
  const Dbp user_record = ReadDbLong(mailbox, kUserRecordField);
  WriteDbLong(mailbox, user_record + kPasswordChangeDate, GetDosDate());
  UnlockDbFile(mailbox);
  std::fill(block.begin(), block.end(), std::uint8_t{0});
}

void LogInUser(ArchiverState& state) {
  FoundName found = FindUser(state);
  // The name is settled, and `found` holds its own copy of any password word.
  state.plain_words.clear();
  TakeEntry(state, ResolveEntry(state, found.entry));
  OpenMailbox(state);

  const bool post_office = (state.entry_flags & entry_flag::kPostOffice) != 0;
  std::string candidate;
  const bool have_candidate = GivenPassword(state, found, &candidate);
  const bool required = PasswordRequired(state);
  const bool stored = ReadDbLong(state.mailbox_file, kStoredPassword) != 0;
  // A user with no stored password is not asked. A post office always is, and if neither file
  // stores one, no answer fits and the log-in fails.
  if ((required && stored) || post_office) {
    // Read before asking, so that when the count was 0 and still is, the mailbox is not locked and
    // written for nothing.
    const std::uint16_t earlier = RecordedFailures(state);
    const bool fits = AskPassword(state, have_candidate, candidate);
    if (!fits) QuitProgram(1);
    // The wrong tries of this log-in were counted as they came; a success
    // sets the count back to 0.
    if (!post_office && (earlier != 0 || RecordedFailures(state) != 0)) {
      RecordLoginFailures(state, PolicyOf(state).failures_allowed, 0);
    }
  }
  // Applies to local users only, and needs the candidate's text, so it must come before the
  // clearing below.
  if (required && (state.entry_flags & entry_flag::kRemote) == 0) CheckPasswordAge(state, candidate);
  std::fill(candidate.begin(), candidate.end(), '\0');
  StampLogin(state);
  // With the plain words cleared as well, another log-in in this run prompts for both name and
  // password.
  state.use_options = false;
}

}  // namespace po::archiver
