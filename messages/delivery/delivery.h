#pragma once
// Delivery of a stored message: a reference to the record goes into the
// container of every recipient of its recipient list.
//
// Each reference is written in one update of the database file concerned
// (dirvault for a board, a mailbox file for an inbox or a folder) under
// that file's lock on bytes 0-511, so that two stations delivering to the
// same container at once both land.

#include <cstdint>

#include "engine/base/dbp.h"
#include "engine/base/engine_error.h"

namespace po {

class ParList;
class ProgressNotifier;
class Session;
class TitledFile;

// What InsertMessageLink made: the new link's id (for a board: the id of
// the index entry that received the message), or an engine error.
struct InsertedLink {
  EngineError error = 0;
  DBP id = 0;
};

// Puts a reference to the stored record (slot, sequence number) into the
// container record `container` of `file`.
//
// A board's message gets the next number (refused with -2 when the last
// number is already 65,535, for the 16-bit numbers never wrap), the
// board's count rises, and unless the session is the post-office log-in
// the sender's read pointer moves on when it stood at the number before.
// A folder or inbox gets a new 18-byte link behind the last link of its
// chain, found by walking the chain (a count that disagrees with the chain
// is put right); the unread count rises unless `link_flags` has HdrRead.
// A container with flag 0x0004 is counted in the file's main record too.
// -1 when `container` cannot be a titled record of the file.
InsertedLink InsertMessageLink(Session* session, TitledFile& file, std::uint16_t link_flags,
                               std::uint32_t sequence, std::uint32_t slot, DBP container, bool board);

// Delivers the stored record (slot, sequence number) to every recipient of
// `recipients`, first to last. Returns the number of recipients that did
// not get it; `*ok` is cleared when a recipient's mailbox file could not
// be opened (the other recipients are still delivered). `priority` 2 or
// more marks the inbox links high, 1 low; with `receipt_requested` the
// recipients of kind 8 owe the author a receipt. `progress` (may be null)
// advances with every mailbox delivered.
int DeliverToRecipients(std::uint32_t slot, std::uint32_t sequence, bool* ok, bool receipt_requested,
                        int priority, ProgressNotifier* progress, ParList& recipients);

}  // namespace po
