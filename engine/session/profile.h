#pragma once
// Profile: the flat interface's access to the profile records of the
// session's files, and the policy reads the log-in makes.
//
// A negative 16-bit type addresses dirvault, any other the logged-in
// user's mailbox file; the low byte is the record type. Part 0 is the
// record's whole data; for the password policy (type 2) parts 3, 4 and 5
// are its words at +4 (minimum length - 1), +6 (lifetime) and +8 (allowed
// failures). Other parts move nothing.

#include <cstdint>

#include "engine/base/engine_error.h"
#include "engine/session/login_policy.h"
#include "engine/base/root.h"

namespace po {

class PageTable;
class Session;

class Profile : public Root {
 public:
  explicit Profile(Session& session) : session_(session) {}

  // -1 when the file has no record of the type (or there is no mailbox
  // file, in the post office's own log-in); -9 when not logged in; else 0.
  EngineError Get(int type, int part, void* out);
  // The same in the other direction, inside an update of the file; no
  // record is created. The post office's own records (dirvault) hold its
  // settings, the password policy among them: only the administrator's or
  // the post office's log-in may change them (-13 otherwise).
  EngineError Set(int type, int part, const void* in);

 private:
  PageTable* FileFor(int type) const;
  EngineError MissingFileCode() const;

  Session& session_;
};

// The password policy of dirvault, every field 0 when it has none.
LoginPolicy ReadLoginPolicy(PageTable& dirvault);
// True when the message options record (type 3) lacks bit 0 of its word at
// +4, as when there is no such record.
bool MessageLogCopyWanted(PageTable& dirvault);

// True when `password` matches the stored password named by the file's
// header (DBP at 62, length + 1 at 60); false when none is stored.
bool CheckStoredPassword(PageTable& file, const char* password);

}  // namespace po
