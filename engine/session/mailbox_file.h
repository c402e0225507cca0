#pragma once
// The mailbox file of a user: "usr" plus the user number in the post office
// directory (engine/base/text_helpers.h), a paged file keyed under
// dirvault's context and logging to the session's error log. The log-in
// opens it for the user; the directory upkeep makes, inspects and removes
// it. Both name and open it here.

#include <cstdint>
#include <memory>
#include <string>

namespace po {

class Session;
class UserPT;

// The name of user `number`'s mailbox file; empty when it cannot be formed.
std::string MailboxFileName(const Session& session, std::int32_t number);
// The page table of that file, not yet open or created; null without a
// usable name.
std::unique_ptr<UserPT> MailboxTable(Session& session, std::int32_t number);
// True when a file of that name is on the disk.
bool MailboxFileExists(Session& session, std::int32_t number);
// Opens the mailbox file of user `number` with the DOS open mode; null when
// it does not open.
std::unique_ptr<UserPT> OpenMailboxFile(Session& session, std::int32_t number, std::uint16_t mode);
// The open mode for using and changing a mailbox file: read-write, or
// read-only in a read-only post office (the update bracket reopens it
// around each change).
std::uint16_t MailboxWriteMode(const Session& session);

}  // namespace po
