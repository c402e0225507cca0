// The flat calls on sessions and the engine-wide settings.

#include <cstring>
#include <optional>
#include <string>

#include "engine/base/date_time.h"
#include "engine/files/main_records.h"
#include "engine/flat/flat_api.h"
#include "engine/session/profile.h"
#include "engine/base/string.h"
#include "engine/files/user_pt.h"

namespace po {
namespace {

// The client identity new sessions carry; the tools never set it.
std::string g_client_name;
// Set together with the name and handed to the Session constructor, so SetClientIdentity has to
// come before CreateSession to count for that session.
std::uint16_t g_client_version = 0;
// Counted in characters without the closing zero; a longer name is cut, not refused.
constexpr std::size_t kClientNameLimit = 279;

// Building a string_view from null is undefined, so the calls below pass their optional texts
// through here. The view borrows the caller's text and copies nothing.
std::string_view TextOrEmpty(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

// A name built as a String leaves the engine only when the caller's buffer
// holds it: `n` is its length + 1, or a negative engine code, and either
// larger than `size` (compared unsigned) gives 0 with the buffer untouched.
int CopyNameOut(int n, const String& name, char* buffer, std::size_t size) {
  // An engine code of -1 becomes 4294967295 as unsigned, so one comparison catches both errors and
  // long names. A five-letter name has `n` 6 and fits a buffer of 6 but not of 5.
  if (buffer == nullptr || static_cast<std::size_t>(static_cast<unsigned>(n)) > size) return 0;
  // `n` counts the closing zero, so the copy is terminated without a further write.
  std::memcpy(buffer, name.Text(), static_cast<std::size_t>(n));
  return n;
}

}  // namespace

int InitEngine(std::int16_t) { return 1; }
void ExitEngine() {}

// The text is copied into the global, so the caller's string need not outlive the call. A null
// name clears the stored one.
void SetClientIdentity(const char* name, std::uint16_t version) {
  g_client_name = name != nullptr ? std::string(name).substr(0, kClientNameLimit) : std::string();
  g_client_version = version;
}

// The caller owns the session and ends it with DeleteSession. Null comes back for a missing
// directory or a failed allocation; an exception from the constructor is not caught here.
Session* CreateSession(const char* post_office_directory) {
  if (post_office_directory == nullptr) return nullptr;
  return new (std::nothrow) Session(post_office_directory, g_client_name, g_client_version, 0);
}

// Engine objects keep the session pointer, as Folder does for its permission tests, so they must
// be closed before this call. A null session is harmless to delete.
int DeleteSession(Session* session) {
  delete session;
  return 0;
}

EngineError LoginSession(Session* session, const char* user_name, const char* password) {
  if (session == nullptr) return err::kFailure;
  return session->Login(TextOrEmpty(user_name), TextOrEmpty(password));
}

EngineError ChangeUserPassword(Session* session, const char* new_password) {
  if (session == nullptr) return err::kFailure;
  // State 0 means nobody is logged in, which gets a code of its own. VerifyUserPassword makes no
  // such test and leaves the answer to the session.
  if (session->login_state() == 0) return err::kNotLoggedIn;
  return session->SetPassword(TextOrEmpty(new_password));
}

EngineError VerifyUserPassword(Session* session, const char* password) {
  if (session == nullptr) return err::kFailure;
  return session->VerifyPassword(TextOrEmpty(password));
}

int LogoutSession(Session* session) {
  if (session != nullptr) session->Logout();
  return 0;
}

int GetAdministratorName(Session* session, char* buffer, std::size_t size) {
  if (session == nullptr) return 0;
  String name;
  // `name` goes in by reference, so CopyNameOut sees it filled whichever argument is evaluated
  // first.
  return CopyNameOut(session->GetAdministratorName(name), name, buffer, size);
}

int GetPostOfficeName(Session* session, char* buffer, std::size_t size) {
  if (session == nullptr) return 0;
  String name;
  return CopyNameOut(session->GetPostOfficeName(name), name, buffer, size);
}

// Gives the log-in name and user number. The name must fit before anything is written, so on an
// error both outputs keep their old contents.
EngineError GetUserIdentity(Session* session, char* buffer, std::size_t size, std::uint32_t* number) {
  if (session == nullptr) return err::kFailure;
  if (session->login_state() == 0) return err::kNotLoggedIn;
  const std::string& name = session->login_name();
  // The size must exceed the length to leave room for the closing zero: eight characters need nine
  // bytes. A missing buffer gets the same code.
  if (buffer == nullptr || name.size() >= size) return err::kTooLong;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  // State 3 reports number 0 whatever the session holds; BBoard takes user number 0 as a user
  // without read pointers.
  if (number != nullptr) *number = session->login_state() == 3 ? 0 : session->user_number();
  return err::kOk;
}

int GetUserDirectoryName(Session* session, char* buffer, std::size_t size) {
  if (session == nullptr || buffer == nullptr) return 0;
  const std::string name = session->GetUserDirectoryName();
  // An empty name counts as a failure, so a success returns at least 2: one character and the
  // closing zero.
  if (name.empty() || name.size() >= size) return 0;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return static_cast<int>(name.size() + 1);
}

int IsAdministrator(Session* session) {
  if (session == nullptr) return 0;
  int state = session->login_state();
  // Two states count as administrator here, while GetUserIdentity singles out state 3 alone.
  return state == 2 || state == 3 ? 1 : 0;
}

int GetLoginState(Session* session) { return session != nullptr ? session->login_state() : 0; }

void SetReceiptMode(Session* session, int flag) {
  if (session != nullptr) session->set_receipt_mode(flag != 0);
}

int GetReceiptMode(Session* session) { return session != nullptr && session->receipt_mode() ? 1 : 0; }

void SetProgressCallback(Session* session, ProgressCallback callback) {
  if (session != nullptr) session->set_progress_callback(callback);
}

int IsSessionUsable(Session* session) { return session != nullptr && session->usable() ? 1 : 0; }

void SetErrorCallback(Session* session, SessionErrorCallback callback) {
  if (session != nullptr) session->set_error_callback(callback);
}

void SetClientStamp(Session* session, std::uint16_t a, std::uint16_t b, std::uint32_t value) {
  if (session == nullptr) return;
  ClientStamp stamp;
  stamp.a = a;
  stamp.b = b;
  stamp.value = value;
  session->set_client_stamp(stamp);
}

int GetApiLevel() { return 100; }

namespace {

// The post office record, read through its codec; nullopt when the post
// office is not open or its record cannot be had.
std::optional<PostOfficeRecord> OpenPostOfficeRecord(Session* session) {
  // The open test has to come first, since the table pointer is dereferenced right after it.
  if (session == nullptr || !session->PostOfficeOpen()) return std::nullopt;
  return ReadPostOfficeRecord(*session->post_office_table());
}

}  // namespace

// Needs an open post office but no log-in. `day` may be null, in which case the call just tells
// whether the record can be read.
EngineError ReadPostOfficeDate(Session* session, std::int32_t* day) {
  const std::optional<PostOfficeRecord> record = OpenPostOfficeRecord(session);
  if (!record) return err::kFailure;
  if (day != nullptr) *day = DayNumber(record->date);
  return err::kOk;
}

EngineError ReadPostOfficeWord(Session* session, std::uint16_t* value) {
  const std::optional<PostOfficeRecord> record = OpenPostOfficeRecord(session);
  if (!record) return err::kFailure;
  if (value != nullptr) *value = record->word;
  return err::kOk;
}

EngineError ReadPostOfficeDateTime(Session* session, std::int32_t* day, std::uint32_t* time) {
  if (session == nullptr) return err::kFailure;
  // Tested before the record is read, so a caller who is not logged in gets kNotLoggedIn and not
  // the general failure. The two record calls above have no such condition.
  if (session->login_state() == 0) return err::kNotLoggedIn;
  const std::optional<PostOfficeRecord> record = OpenPostOfficeRecord(session);
  if (!record) return err::kFailure;
  if (time != nullptr) *time = record->paired_time.Packed();
  if (day != nullptr) *day = DayNumber(record->paired_date);
  return err::kOk;
}

int EngineAvailable(Session*) { return 1; }

int GetSessionFlag(Session* session) {
  // The flag counts only during a log-in; in state 0 the answer is 0 even if it is set.
  return session != nullptr && session->login_state() != 0 && session->flag_c() ? 1 : 0;
}

int GetPolicyFlag(Session* session) { return session != nullptr ? session->PolicyFlag() : 0; }

// A Profile is built around the session for this one call. No buffer size is passed, so the caller
// must provide the room that `type` and `part` call for.
EngineError GetProfile(Session* session, int type, int part, void* buffer) {
  if (session == nullptr) return err::kFailure;
  return Profile(*session).Get(type, part, buffer);
}

EngineError SetProfile(Session* session, int type, int part, const void* buffer) {
  if (session == nullptr) return err::kFailure;
  return Profile(*session).Set(type, part, buffer);
}

}  // namespace po
