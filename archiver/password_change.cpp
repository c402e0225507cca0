/*
 * Decides after a log-in whether the password must be changed, and runs the change.
 * CheckPasswordAge holds the stored change date and the typed password against the login policy
 * and calls ChangePasswordDialog, a loop over three states: the old password, the new one, and the
 * new one again. Each pass takes one entry, tests it, and either moves to another state, asks
 * again or stores the password. A forced change that is given up ends the program.
 */
#include "archiver/password_change.h"

#include "archiver/archiver_state.h"
#include "archiver/console_fields.h"
#include "archiver/date_text.h"
#include "archiver/directory_names.h"
#include "archiver/files/fatal_end.h"
#include "archiver/quit_program.h"
#include "archiver/resource_texts.h"
#include "archiver/text_utils.h"
#include "archiver/user_login.h"

namespace po::archiver {
namespace {

constexpr int kFieldWidth = 10;
constexpr int kNewPasswordLength = 10;
constexpr std::uint32_t kChangeForced = 0xFFFFFFFF;

enum DialogState { kAskOld = 0, kAskNew = 1, kAskAgain = 2 };

// The prompt of a state and its field's longest entry: the old password
// may be as long as the engine stores one.
void PrintPromptOf(DialogState state, std::string_view* prompt, int* max_length) {
  *max_length = kNewPasswordLength;
  switch (state) {
    case kAskOld:
      *prompt = "Enter old Tarnwick password: ";
      *max_length = kMaxPasswordLength;
      break;
    case kAskNew:
      *prompt = "Enter new Tarnwick password: ";
      break;
    case kAskAgain:
      *prompt = "Enter new Tarnwick password for verification: ";
      break;
  }
}

// Today as the UserRecord's change date, under the mailbox file's lock.
void StoreTodayAsChangeDate(ArchiverState& state) {
  DbFileObject& mailbox = state.mailbox_file;
  LockDbFile(mailbox);
  // The mailbox field holds the place of the user record, and the date lies at a fixed distance
  // from there.
  WriteDbLong(mailbox, ReadDbLong(mailbox, kUserRecordField) + kPasswordChangeDate, GetDosDate());
  UnlockDbFile(mailbox);
}

}  // namespace

bool ChangePasswordDialog(ArchiverState& state, int mode, const std::string& typed) {
  const LoginPolicy policy = PolicyOf(state);
  const bool verify = (policy.flags & LoginPolicy::kVerifyNewPassword) != 0;
  const bool post_office = (state.entry_flags & entry_flag::kPostOffice) != 0;
  const bool known = !typed.empty();
  // A password typed at log-in stands for the old one, so that question is left out, as it is in
  // mode 1.
  DialogState at = known || mode == 1 ? kAskNew : kAskOld;
  // In mode 1 the typed password is first tried as the new one without a prompt. If it is found
  // too short, say 4 characters against a minimum of 6, the message appears and the prompt
  // follows.
  bool offer_typed = mode == 1 && known;
  std::string old_password = typed;
  std::string first_entry;
  for (;;) {
    std::string entry;
    if (offer_typed) {
      entry = typed;
      offer_typed = false;
    } else {
      std::string_view prompt;
      int max_length = 0;
      PrintPromptOf(at, &prompt, &max_length);
      SetInputMask(at == kAskOld || verify);
      const std::int16_t result = PromptField(prompt, entry, kFieldWidth, max_length);
      if (result == kEditEscaped) return false;
      if (result == -1) continue;
    }
    if (at != kAskOld && !post_office && static_cast<int>(entry.size()) < policy.MinimumLength()) {
      const FormatArgument minimum = static_cast<std::int32_t>(policy.MinimumLength());
      PrintText(FormatPercentText(state.texts->Get(text_number::kPasswordTooShort), {&minimum, 1}) + "\n");
      at = kAskNew;
      continue;
    }
    // Tested only in mode 0 under a policy with a lifetime; a change of case alone does not make a
    // new password.
    if (at == kAskNew && mode == 0 && policy.lifetime_days != 0 && EqualTextNoCase(entry, old_password)) {
      PrintText("New password must be different from old one.\n ");
      continue;
    }
    // Without verification an accepted entry goes straight on to SetPassword below.
    if (at == kAskNew && verify) {
      first_entry = entry;
      at = kAskAgain;
      continue;
    }
    if (at == kAskAgain && !EqualTextNoCase(entry, first_entry)) {
      PrintText("Second password doesn't match first password.\n");
      at = kAskNew;
      continue;
    }
    if (at == kAskOld) {
      if (CheckStoredPassword(state.mailbox_file, entry)) {
        old_password = entry;
        at = kAskNew;
      } else {
        PrintText("Tarnwick password not correct.\n");
      }
      continue;
    }
    SetPassword(state, entry);
    SetInputMask(false);
    return true;
  }
}

bool CheckPasswordAge(ArchiverState& state, const std::string& typed) {
  DbFileObject& mailbox = state.mailbox_file;
  const LoginPolicy policy = PolicyOf(state);
  const std::int32_t today = DayNumberOfDate(GetDosDate());
  bool ran = false;
  bool changed = false;
  if (ReadDbLong(mailbox, kStoredPassword) == 0) {
    ran = true;
    changed = ChangePasswordDialog(state, 1, typed);
  } else {
    const std::uint32_t change_date = ReadDbLong(mailbox, ReadDbLong(mailbox, kUserRecordField) + kPasswordChangeDate);
    std::int32_t change_day = today;
    // 0xFFFFFFFF is negative as a signed value, so it leaves the day at today and acts only
    // through `expired`. A date of 0 starts the lifetime today.
    if (static_cast<std::int32_t>(change_date) > 0) {
      change_day = DayNumberOfDate(change_date);
    } else if (change_date == 0 && policy.lifetime_days != 0) {
      StoreTodayAsChangeDate(state);
    }
    const std::int32_t lifetime = policy.lifetime_days;
    // A lifetime of 0 sets no limit. With 30, a change on day 1000 still holds on day 1030 and has
    // expired on 1031; a change date more than 30 days ahead of today counts as expired too.
    const bool expired = change_date == kChangeForced ||
                         (lifetime != 0 && (today - change_day > lifetime || change_day - today > lifetime));
    if (expired) {
      PrintText("Your password has expired.\n");
      ran = true;
      changed = ChangePasswordDialog(state, 0, typed);
    } else if (static_cast<int>(typed.size()) < policy.MinimumLength()) {
      ran = true;
      changed = ChangePasswordDialog(state, 1, typed);
    }
  }
  if (ran && !changed) QuitProgram(-2);
  return changed;
}

}  // namespace po::archiver
