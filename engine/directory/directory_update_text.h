#pragma once
// The directory-update text: at the end of a post-office log-in, the
// entries changed in it (engine/directory/dir_upkeep_changes.h) are written, one
// block each, into the plain file TWMUPDAT in the program's current
// directory, which is then posted to the bulletin board
// "##Directory Updates" and deleted.
//
// A block, every line ended by CR LF:
//   Name: <old name, last-first>      (a rename only, followed by
//   Chng: <new name, last-first>       the present name on "Chng: ")
//   Name: <name, last-first>          (any other change)
//   Locn: [D]<P|A|R|L>                D for a deleted entry; P post office,
//                                     A alias, R a remote user not reached
//                                     through a hub, L a local user (and a
//                                     remote user reached through a hub)
//   Addr: <where the entry is>        this post office's name for a post
//                                     office not reached through a hub;
//                                     else the linked entry's name (or this
//                                     post office's, none for a post
//                                     office) and the entry's address text,
//                                     the name in double quotes when it
//                                     holds a blank and a text follows
//   Cmts: <comment>

#include <optional>
#include <string>

#include "engine/base/dbp.h"
#include "engine/directory/directory_name.h"
#include "engine/base/engine_error.h"

namespace po {

class PageTable;
class Session;

inline constexpr char kDirectoryUpdateFile[] = "TWMUPDAT";

// The block of the entry at `entry`; `old_name` is the stored name it had
// before a rename.
std::string FormatUpdateText(PageTable& dirvault, DBP entry, const std::optional<StoredName>& old_name);

// Writes the block of every recorded entry that takes part in the exchange,
// in the order of the changes, into the plain file `file_name`. -1 when
// nothing was recorded, or the file cannot be created or fully written. The
// file is made without following a link, and an existing file of another
// user is not taken (Env::CreateOwnFile, platform/env.h).
EngineError WriteDirectoryUpdateFile(Session& session, const std::string& file_name);

// Mails the plain file `file_name` as a new message to the board
// "##Directory Updates": subject "Automatic directory update", one file
// item titled with the file's name, a blank and the date and time as the
// error log writes them, holding the file's bytes. The file is deleted
// once the message is sent. -1 when there is no such board, the message
// cannot be made or sent (the file then stays).
EngineError MailDirectoryUpdateFile(Session& session, const std::string& file_name);

// The directory updates of a post-office log-in that ends: nothing (0)
// when no change was recorded; else TWMUPDAT is written and mailed
// (MailDirectoryUpdateFile). The changes are forgotten either way.
EngineError PostDirectoryUpdates(Session& session);

}  // namespace po
