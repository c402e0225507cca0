// Log-in and log-out of a session: a user by name and password, or the
// post office under its own name, and the queries that go with them.

#include <array>
#include <cstring>
#include <memory>

#include "engine/storage/checked_record.h"
#include "engine/files/db_header.h"
#include "engine/directory/dir_upkeep.h"
#include "engine/directory/directory_lookup.h"
#include "engine/directory/directory_update_text.h"
#include "engine/files/log.h"
#include "engine/session/login_password.h"
#include "engine/session/login_state.h"
#include "engine/session/login_support.h"
#include "engine/session/mailbox_file.h"
#include "engine/directory/name_index.h"
#include "engine/base/date_time.h"
#include "engine/session/profile.h"
#include "engine/base/progress_notifier.h"
#include "engine/session/session.h"
#include "engine/base/string.h"
#include "engine/base/text_helpers.h"
#include "engine/files/user_pt.h"

namespace po {
namespace {

// The normal form of a log-in name (NormalizeUserName); false when it is
// longer than the normal form can be.
bool NormalizedLoginName(std::string_view name, std::string* out) {
  if (name.size() >= kUserNameWorkSize) return false;
  std::array<char, kUserNameWorkSize + 1> buffer{};
  if (!name.empty()) std::memcpy(buffer.data(), name.data(), name.size());
  if (!NormalizeUserName(buffer.data(), buffer.size())) return false;
  *out = buffer.data();
  return true;
}

// Follows aliases from the entry found by name to the entry that logs in:
// a local user or a post-office entry. Remote entries may not log in.
EngineError FollowAlias(Session& session, DBP entry_dbp) {
  if (entry_dbp == 0) return err::kUnknownUser;
  PageTable& dirvault = *session.post_office_table();
  session.set_alias_dbp(0);
  for (std::uint32_t limit = EntryWalkLimit(dirvault); limit > 0; --limit) {
    std::optional<DirectoryEntry> entry = ReadEntry(dirvault, entry_dbp);
    if (!entry) break;
    if (entry->MayLogIn()) {
      session.set_entry_dbp(entry_dbp);
      session.set_user_number(static_cast<std::uint32_t>(entry->user_number));
      session.set_entry_flags(entry->flags);
      return err::kOk;
    }
    const std::uint16_t kept_alias = entry_flag::kAlias | entry_flag::kNoMailbox;
    if ((entry->flags & kept_alias) != kept_alias) break;
    if (session.alias_dbp() == 0) session.set_alias_dbp(entry_dbp);
    entry_dbp = GetLinkedEntry(dirvault, entry_dbp);
    if (entry_dbp == 0) break;
  }
  ReportError(err::kRemoteLogin);
  return err::kFailure;
}

// The stored name of the entry that logged in; none while no user entry is
// logged in or the entry cannot be read.
std::optional<StoredName> LoggedInEntryName(Session& session) {
  if (!session.PostOfficeOpen() || session.entry_dbp() == 0) return std::nullopt;
  UserPT& dirvault = *session.post_office_table();
  std::optional<DirectoryEntry> entry = ReadEntry(dirvault, session.entry_dbp());
  if (!entry) return std::nullopt;
  return ReadEntryName(dirvault, *entry);
}

// Opens the mailbox file of the session's user in place of any other.
bool OpenMailbox(Session& session) {
  std::unique_ptr<UserPT> mailbox =
      OpenMailboxFile(session, static_cast<std::int32_t>(session.user_number()), MailboxWriteMode(session));
  if (!mailbox) return false;
  session.SwapUserFile(std::move(mailbox));
  return true;
}

// Stamps today's date and the time now as the entry's last log-in, both
// from one reading of the clock.
void StampLogin(Session& session) {
  PageTable& dirvault = *session.post_office_table();
  std::array<std::uint8_t, DateStamp::kSize + TimeStamp::kSize> stamp;
  const DateTimeNow now = TodayAndNow();
  now.date.Encode(stamp.data());
  now.time.Encode(stamp.data() + DateStamp::kSize);
  constexpr DBP kLoginStamp = 14;
  UpdateScope update(dirvault);
  WriteRecord(dirvault, session.entry_dbp() + kLoginStamp, stamp.size(), stamp.data());
  update.Commit();
}

// Closes the post office when this call opened it.
class PostOfficeForCall {
 public:
  explicit PostOfficeForCall(Session& session) : session_(session) {
    if (!session.PostOfficeOpen()) {
      result_ = session.OpenPostOffice();
      opened_ = result_ == err::kOk;
    }
  }
  ~PostOfficeForCall() {
    if (opened_) session_.ClosePostOffice();
  }
  PostOfficeForCall(const PostOfficeForCall&) = delete;
  PostOfficeForCall& operator=(const PostOfficeForCall&) = delete;
  EngineError result() const { return result_; }

 private:
  Session& session_;
  EngineError result_ = err::kOk;
  bool opened_ = false;
};

// Forgets the entry of an earlier log-in of this session.
void ForgetLoggedInEntry(Session& session) {
  session.set_entry_dbp(0);
  session.set_user_number(0);
  session.set_alias_dbp(0);
  session.set_entry_flags(0);
  session.set_failed_logins(0);
}

// The end of a post-office log-in: the directory-update text, then the
// list clean-up and the user numbers of deleted entries (the directory
// upkeep's, engine/directory/dir_upkeep.h and engine/directory/directory_update_text.h).
void MailDirectoryUpdates(Session& session) { PostDirectoryUpdates(session); }

void ReleaseDeletedUsers(Session& session) {
  PurgeDeletedEntry(session, session.purge_flags());
  session.set_purge_flags(0);
  for (std::uint32_t number : session.deleted_users()) {
    if (number <= 0x7FFFFFFFu) FreeUserNumber(session, static_cast<std::int32_t>(number));
  }
  session.ClearDeletedUsers();
}

}  // namespace

EngineError Session::Login(std::string_view name, std::string_view password) {
  // A session that is logged in stays as it is: closing its files here
  // would pull them from under the objects that still read them.
  if (login_state() != login_state::kNone) return err::kFailure;
  EngineError result = OpenUser(name);
  if (result == err::kOk) return CheckUserPassword(password);
  if (result == err::kUnknownUser) return PostOfficeLogin(name, password);
  ClosePostOffice();
  return result;
}

EngineError Session::OpenUser(std::string_view name) {
  ProgressNotifier progress(this, ProgressKind::kOpenMailbox, this, 0);
  if (!has_page_cache()) return err::kNoPageCache;
  if (login_state() != login_state::kNone) return err::kFailure;
  if (!PostOfficeOpen()) {
    EngineError opened = OpenPostOffice();
    if (opened != err::kOk) return opened;
  }
  if (std::unique_ptr<UserPT> old = SwapUserFile(nullptr)) old->Close();
  ForgetLoggedInEntry(*this);
  std::string normal;
  if (!NormalizedLoginName(name, &normal)) {
    ClosePostOffice();
    return err::kTooLong;
  }
  set_login_name(normal);
  UserPT& dirvault = *post_office_table();
  EngineError followed = FollowAlias(*this, LookupName(dirvault, StoredName(NormalizeNameInput(normal))));
  if (followed != err::kOk) {
    ClosePostOffice();
    return followed;
  }
  // Only now is the name known to be a user's: a name that the log-in
  // dialogue joined with a password word never reaches the error log.
  if (log() != nullptr) log()->SetUser(login_name());
  if (!OpenMailbox(*this)) {
    ClosePostOffice();
    return err::kMailboxMissing;
  }
  std::optional<UserRecord> record = ReadUserRecord(*user_file());
  if (!record) {
    ClosePostOffice();
    return err::kMailboxMissing;
  }
  if ((record->flags & UserRecord::kLockedOut) != 0) {
    ClosePostOffice();
    return err::kMailboxLocked;
  }
  set_failed_logins(record->failed_logins);
  return err::kOk;
}

EngineError Session::CheckUserPassword(std::string_view password) {
  if (!has_page_cache()) return err::kNoPageCache;
  if (login_state() != login_state::kNone) return err::kFailure;
  if (!PostOfficeOpen()) {
    EngineError opened = OpenPostOffice();
    if (opened != err::kOk) return opened;
  }
  if (user_file() == nullptr) return err::kFailure;
  LoginPolicy policy = ReadLoginPolicy(*post_office_table());
  bool too_short = false;
  if (PasswordNeeded(*this, policy)) {
    too_short = policy.TooShort(password.size());
    EngineError checked = CheckPassword(*this, password);
    if (checked != err::kOk) {
      ClosePostOffice();
      return checked;
    }
  } else {
    set_login_state(login_state::kUser);
  }
  StampLogin(*this);
  if (failed_logins() != 0) CountFailedLogin(*this, 0);
  if ((entry_flags() & entry_flag::kRemote) != 0) return err::kOk;
  if (PasswordExpired(*this, policy)) return err::kPasswordExpired;
  if (too_short) return err::kMustChangePassword;
  return err::kOk;
}

EngineError Session::PostOfficeLogin(std::string_view name, std::string_view password) {
  if (!has_page_cache()) return err::kNoPageCache;
  if (login_state() != login_state::kNone) return err::kFailure;
  if (!PostOfficeOpen()) {
    EngineError opened = OpenPostOffice();
    if (opened != err::kOk) return opened;
  }
  std::string normal;
  UserPT& dirvault = *post_office_table();
  if (!NormalizedLoginName(name, &normal) || !IsPostOfficeName(dirvault, StoredName(NormalizeNameInput(normal)))) {
    ClosePostOffice();
    return err::kUnknownUser;
  }
  if (!CheckStoredPassword(dirvault, std::string(password).c_str())) {
    ClosePostOffice();
    return err::kWrongPassword;
  }
  ForgetLoggedInEntry(*this);
  set_login_name(normal);
  if (log() != nullptr) log()->SetUser(normal);
  set_login_state(login_state::kPostOffice);
  return err::kOk;
}

void Session::Logout() {
  if (login_state() == login_state::kPostOffice) {
    if (mail_directory_updates()) MailDirectoryUpdates(*this);
    ReleaseDeletedUsers(*this);
  }
  set_login_state(login_state::kNone);
  ForgetLoggedInEntry(*this);
  ClosePostOffice();
}

int Session::GetPostOfficeName(String& out) {
  PostOfficeForCall open(*this);
  if (open.result() != err::kOk) return open.result();
  UserPT& dirvault = *post_office_table();
  std::optional<StoredName> own = PostOfficeOwnName(dirvault);
  if (!own) return err::kFailure;
  std::string text(own->FirstPart());
  out = String::Concat(out, String(text.c_str()));
  return static_cast<int>(text.size() + 1);
}

std::int32_t Session::GetAdministratorNumber() {
  if (!PostOfficeOpen()) return 0;
  return static_cast<std::int32_t>(post_office_table()->ReadLong(header::kAdministrator));
}

int Session::GetAdministratorName(String& out) {
  if (login_state() == login_state::kNone || !PostOfficeOpen()) return err::kNotLoggedIn;
  UserPT& dirvault = *post_office_table();
  DBP entry = EntryByNumber(dirvault, EffectiveAdministrator(dirvault));
  if (entry == 0 || GetEntryName(dirvault, entry, out) == 0) return err::kFailure;
  return static_cast<int>(out.Length() + 1);
}

std::string Session::GetUserDisplayName() {
  std::optional<StoredName> name = LoggedInEntryName(*this);
  return name ? name->FirstLast() : std::string();
}

std::string Session::GetUserDirectoryName() {
  std::optional<StoredName> name = LoggedInEntryName(*this);
  return name ? name->LastFirst() : std::string();
}

int Session::PolicyFlag() {
  if (login_state() == login_state::kPostOffice || !PostOfficeOpen()) return 0;
  return MessageLogCopyWanted(*post_office_table()) ? 1 : 0;
}

}  // namespace po
