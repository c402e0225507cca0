#pragma once
// A session: one program's connection to one post office. It names the
// post office directory, carries the client's identity and the log-in state
// that every engine object checks, and owns the error log, the page cache
// and, while the post office is open, its database files: dirvault, msgvault
// and the logged-in user's mailbox file.
//
// Creating a session opens nothing. OpenPostOffice opens the post office on
// first need (log-in, or a query of its name) after checking the shut-down
// flag, the network, the program's version against the post office's
// lowest allowed one and the database format; ClosePostOffice closes it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/dbp.h"
#include "engine/base/engine_error.h"
#include "engine/base/root.h"

namespace po {

class Log;
class MsgPT;
class PageCache;
class ProgressNotifier;
class String;
class UserPT;

// Called by Session::Fail with (code, 0, 0, 0) before the program ends.
using SessionErrorCallback = void (*)(std::int16_t code, std::int16_t, std::int16_t, std::int16_t);
// Called by long operations to report their progress: it receives the
// operation's notice (engine/base/progress_notifier.h) and answers a 16-bit value
// that the notice's Step hands back to the operation.
using ProgressCallback = std::int16_t (*)(ProgressNotifier* notice);

// The 12-byte stamp that sent messages carry.
struct ClientStamp {
  std::uint16_t zero = 0;
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  std::uint16_t api_level = 100;
  std::uint32_t value = 0;
};

// A database file of a session that may hold changes not yet on disk.
// Session::Fail tells every one of them to forget those changes (and let go
// of an update's lock) before the fatal error leaves, so no half-made
// change reaches a file.
class PendingChanges {
 public:
  virtual void DiscardPendingChanges() noexcept = 0;

 protected:
  ~PendingChanges() = default;
};

// Names of the post office's files inside its directory.
inline constexpr const char* kShutdownFlagFile = "twpodown";
inline constexpr const char* kNetCheckFile = "nftcheck";
inline constexpr const char* kPostOfficeFileName = "dirvault";
inline constexpr const char* kMessageFileName = "msgvault";

class Session : public Root {
 public:
  // Stores the directory without one trailing backslash and builds the page
  // cache (2 buffers per kilobyte, 32 for 0) and, when that succeeded, the
  // error log. Opens no file. A cache size that cannot be had leaves the
  // session without cache and log (a log-in then gives -39).
  Session(std::string directory, std::string client_name, std::uint16_t client_version,
          int cache_kilobytes);
  // Does not close the post office in the proper way (LogoutSession does);
  // files still open are closed without writing.
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The engine's fatal path: clears the usable flag, makes every file of
  // the session forget changes not yet written (an open update is dropped
  // and unlocked), calls the error callback with (code, 0, 0, 0) when one
  // is installed, then RaiseFatal. With a null session only RaiseFatal runs.
  [[noreturn]] static void Fail(Session* session, EngineError code);

  // directory + "\" + name
  std::string JoinPath(const std::string& name) const;
  // 1 for the one format level this engine works with, 6.
  static bool IsKnownFormat(std::uint16_t level);

  // Opens dirvault and msgvault (and reopens an open user file for
  // writing): 0, -49 (shut down), or -15 (cannot be opened; the post office
  // is then closed). A program older than the post office allows ends with
  // the fatal -30; a failed reopen for writing with the fatal -15.
  EngineError OpenPostOffice();
  // Closes and deletes the user file, the message file and the post office
  // file, in this order.
  void ClosePostOffice();
  bool PostOfficeOpen() const { return post_office_file_ != nullptr; }

  // Files. Null while the post office (or the user's mailbox) is closed.
  UserPT* post_office_table() const { return post_office_file_.get(); }
  MsgPT* message_file() const { return message_file_.get(); }
  UserPT* user_file() const { return user_file_.get(); }
  // Puts `file` in place of the user file and hands back the one it
  // replaces (the log-in opening the user's mailbox; the directory upkeep
  // working on another mailbox for a while).
  std::unique_ptr<UserPT> SwapUserFile(std::unique_ptr<UserPT> file);
  // Forgets dirvault's cached pages, changed ones too; nothing while the
  // post office is closed. An engine object's Refresh drops them beside its
  // own file's.
  void DropPostOfficePages();
  Log* log() const { return log_.get(); }
  PageCache* page_cache() const { return cache_.get(); }
  bool has_page_cache() const { return cache_ != nullptr; }

  // Files that Fail must reach (engine/files/page_table.h, engine/files/msg_pt.h
  // enlist themselves for their lifetime).
  void Enlist(PendingChanges* file);
  void Unlist(PendingChanges* file);

  // Log-in, passwords and policy (engine/session/session_login.cpp,
  // engine/session/login_password.cpp). Results are engine error codes.
  // A user by name, else the post office under its own name.
  EngineError Login(std::string_view name, std::string_view password);
  // Finds the user (following aliases) and opens the mailbox file.
  EngineError OpenUser(std::string_view name);
  // The password step after OpenUser: state 1 or 2; -7 and -8 leave the
  // user logged in with the password to be changed.
  EngineError CheckUserPassword(std::string_view password);
  // State 3 for the post office's own name and password.
  EngineError PostOfficeLogin(std::string_view name, std::string_view password);
  // State 0, files closed; after a post-office log-in the directory
  // upkeep's end-of-log-in work first.
  void Logout();
  EngineError VerifyPassword(std::string_view password);
  EngineError ChangePassword(std::string_view password);
  EngineError SetPassword(std::string_view password);
  // The post office's own name appended to `out` (had before log-in too),
  // and the administrator's name (first name first) in `out`: each gives
  // the text's length + 1, or an engine code.
  int GetPostOfficeName(String& out);
  int GetAdministratorName(String& out);
  // dirvault header 120 as stored (0 included); 0 while closed.
  std::int32_t GetAdministratorNumber();
  // The logged-in entry's name, first name first.
  std::string GetUserDisplayName();
  // The logged-in entry's name, last name first as the directory and the
  // participant lists hold it ("Smith, Mary Ann"; a one-part name as it
  // stands), whatever spelling or alias logged in; empty when none.
  std::string GetUserDirectoryName();
  // 1 when sent messages are copied to "Message Log"; 0 for the post office.
  int PolicyFlag();

  const std::string& directory() const { return directory_; }
  const std::string& client_name() const { return client_name_; }
  std::uint16_t client_version() const { return client_version_; }
  const std::string& login_name() const { return login_name_; }
  void set_login_name(std::string name) { login_name_ = std::move(name); }

  int login_state() const { return login_state_; }
  void set_login_state(int state) { login_state_ = static_cast<std::int16_t>(state); }
  bool usable() const { return usable_ != 0; }
  // 1 until the post office is opened, then bit 3 of its flags.
  bool read_only() const { return read_only_ != 0; }
  void set_read_only(bool on) { read_only_ = on ? 1 : 0; }
  // Bits 0, 1 and 4 of the post office flags, copied when it opened.
  bool flag_a() const { return flag_a_ != 0; }
  bool mail_directory_updates() const { return flag_b_ != 0; }
  bool flag_c() const { return flag_c_ != 0; }
  void set_error_callback(SessionErrorCallback callback) { error_callback_ = callback; }
  void set_progress_callback(ProgressCallback callback) { progress_callback_ = callback; }
  ProgressCallback progress_callback() const { return progress_callback_; }
  bool receipt_mode() const { return receipt_flag_ != 0; }
  void set_receipt_mode(bool on) { receipt_flag_ = on ? 1 : 0; }
  const ClientStamp& client_stamp() const { return client_stamp_; }
  void set_client_stamp(const ClientStamp& stamp) { client_stamp_ = stamp; }

  // The logged-in entry: its DBP in dirvault, its user number, the first
  // alias passed on the way to it (0 when none) and its entry flags.
  DBP entry_dbp() const { return entry_dbp_; }
  void set_entry_dbp(DBP dbp) { entry_dbp_ = dbp; }
  std::uint32_t user_number() const { return user_number_; }
  void set_user_number(std::uint32_t number) { user_number_ = number; }
  DBP alias_dbp() const { return alias_dbp_; }
  void set_alias_dbp(DBP dbp) { alias_dbp_ = dbp; }
  std::uint16_t entry_flags() const { return entry_flags_; }
  void set_entry_flags(std::uint16_t flags) { entry_flags_ = flags; }
  // Failed log-ins, copied from the user record at log-in.
  std::uint16_t failed_logins() const { return failed_logins_; }
  void set_failed_logins(std::uint16_t count) { failed_logins_ = count; }

  // The directory upkeep's list of changed entries (its records) and their
  // count, empty at creation.
  std::vector<std::uint8_t>& changed_entries() { return changed_entries_; }
  std::uint32_t changed_entry_count() const { return changed_entry_count_; }
  void set_changed_entry_count(std::uint32_t count) { changed_entry_count_ = count; }
  // User numbers of entries deleted in this log-in, freed at its end.
  const std::vector<std::uint32_t>& deleted_users() const { return deleted_users_; }
  // Appends a number; false when memory is exhausted.
  bool QueueDeletedUser(std::uint32_t number);
  // Takes a queued number out again: its mailbox file stays on the disk,
  // so the number must never be given to a new user.
  void WithdrawDeletedUser(std::uint32_t number);
  void ClearDeletedUsers() { deleted_users_.clear(); }
  // The directory upkeep's purge flags, used at a post-office log-out.
  std::uint32_t purge_flags() const { return purge_flags_; }
  void set_purge_flags(std::uint32_t flags) { purge_flags_ = flags; }

 private:
  // The steps of OpenPostOffice after the shut-down test.
  EngineError OpenDatabaseFiles();
  EngineError CheckPostOffice();
  void ReopenForWriting();
  void DiscardPendingChanges() noexcept;

  // Declared before the files so that it outlives them: their destructors
  // leave the list.
  std::vector<PendingChanges*> pending_;
  std::unique_ptr<PageCache> cache_;
  std::unique_ptr<Log> log_;
  std::unique_ptr<UserPT> post_office_file_;
  std::unique_ptr<MsgPT> message_file_;
  std::unique_ptr<UserPT> user_file_;
  std::string login_name_;
  std::string directory_;
  std::string client_name_;
  std::int16_t login_state_ = 0;
  std::int16_t flag_a_ = 0;
  std::int16_t flag_b_ = 0;
  std::int16_t read_only_ = 1;
  DBP entry_dbp_ = 0;
  std::uint32_t user_number_ = 0;
  DBP alias_dbp_ = 0;
  std::uint16_t entry_flags_ = 0;
  std::uint16_t client_version_ = 0;
  std::uint16_t failed_logins_ = 0;
  std::vector<std::uint8_t> changed_entries_;
  std::uint32_t changed_entry_count_ = 0;
  ClientStamp client_stamp_;
  std::int16_t receipt_flag_ = 1;
  std::int16_t flag_c_ = 0;
  ProgressCallback progress_callback_ = nullptr;
  std::vector<std::uint32_t> deleted_users_;
  std::uint32_t purge_flags_ = 0;
  SessionErrorCallback error_callback_ = nullptr;
  std::int16_t usable_ = 1;
};

}  // namespace po
