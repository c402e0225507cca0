#pragma once
// The mailbox files of directory entries, as the upkeep makes, inspects,
// keys and removes them (named and opened by engine/session/mailbox_file.h).
// A mailbox file's header heads the inbox (18), the private mailing lists
// (24) and the folders (30), and its main record (124) is the 128-byte
// UserRecord.
//
// While the upkeep works on a mailbox file, that file stands in for the
// session's user file (ScopedUserFile), so that the titled lists over the
// session's user file reach it; the session's own user file comes back
// afterwards, also when a fatal error unwinds.

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/base/engine_error.h"
#include "engine/session/mailbox_file.h"

namespace po {

class Session;
class UserPT;

namespace upkeep {

class ScopedUserFile {
 public:
  ScopedUserFile(Session& session, std::unique_ptr<UserPT> file);
  // Puts the session's own user file back. Writes nothing: the mailbox
  // file is closed without writing when Close was not called.
  ~ScopedUserFile();
  ScopedUserFile(const ScopedUserFile&) = delete;
  ScopedUserFile& operator=(const ScopedUserFile&) = delete;

  UserPT& file() const;
  // Closes the mailbox file in the proper way (what is mapped is written
  // back) and puts the session's own user file back.
  void Close();

 private:
  Session& session_;
  std::unique_ptr<UserPT> previous_;
  bool swapped_ = true;
};

// Creates the mailbox file of a new entry: page 0 holds the header, the
// UserRecord at 128 and the inbox record at 256 with its title "Inbox" at
// 294; the file's own key header goes to page 1 and the end pointer
// becomes 1024. A file of that name that exists already (a kept mailbox)
// is never touched. -1 when the file cannot be created or keyed (a
// half-made file is removed again).
EngineError CreateMailbox(Session& session, std::int32_t number);

enum class MailState {
  kEmpty,    // an empty inbox, no folders and no private lists
  kHasMail,
  kUnknown,  // the file could not be opened or read
};
// Whether the mailbox holds anything that deleting it would lose. A file
// that cannot be read counts as kUnknown, never as empty.
MailState MailboxMailState(Session& session, std::int32_t number);
// True when the mailbox may go without losing anything.
inline bool MailboxIsEmpty(Session& session, std::int32_t number) {
  return MailboxMailState(session, number) == MailState::kEmpty;
}

// Releases the messages of the inbox and of every folder (the message
// layer's work) and deletes the file. A file that does not open is left as
// it is (0). When a message release fails the file is kept and the error
// returned, so no mail is lost on the way.
EngineError DeleteMailbox(Session& session, std::int32_t number);

// Stores the password's 64-byte form in the mailbox file's header (as
// StorePassword does, the empty password included), and in the user
// record: the password changed today, or marked expired (FF FF FF FF)
// when `expire_at_once`; no failed log-ins; not locked out. -1 when the
// file does not open.
EngineError StoreMailboxPassword(Session& session, std::int32_t number, std::string_view password,
                                 bool expire_at_once);

}  // namespace upkeep
}  // namespace po
