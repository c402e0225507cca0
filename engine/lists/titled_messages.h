#pragma once
// What the titled lists ask of the message layer: releasing the messages
// of a deleted folder, inbox or board, the numbered message index of a
// board, and the address-list work of adding a list, folder or board to a
// message being addressed. The message layer supplies these calls.

#include <cstdint>
#include <string_view>

#include "engine/base/dbp.h"
#include "engine/base/engine_error.h"

namespace po {

class EngineObject;
class ProgressNotifier;
class PageTable;
class RecordFile;
class Session;
class TitledFile;

// 0 when the messages of the container record `container` of `file` can be
// released (ReleaseContainerMessages below), or the engine error that
// refuses it (a chain of links that cannot be walked to its end; a board's
// numbered index naming a block outside the file ends the operation with
// the fatal -27 instead, before anything is written). A deletion
// asks this before it writes anything, so a container whose messages
// cannot be released stays as it was.
EngineError CheckContainerRelease(Session* session, TitledFile& file, DBP container, bool board);

// Releases every message that the container record `container` of `file`
// referred to, after the record has left its chain (a board's numbered
// index when `board` is set, else its chain of message links): each
// stored message loses one reference, with one step of `progress` each.
// 0 or an engine error.
EngineError ReleaseContainerMessages(Session* session, TitledFile& file, DBP container, bool board,
                                     ProgressNotifier& progress);

// The same for a container record of a mailbox file opened apart from the
// session's own (a user's being deleted): the check, then the release. 0
// or the engine error; nothing is released when the check refuses.
EngineError ReleaseMailboxMessages(Session* session, PageTable& mailbox, DBP container, ProgressNotifier& progress);

// 1 when message number `number` of the board record `board` (in dirvault)
// has a stored message, 0 when the number is a gap (its entry deleted, or
// its block of the numbered index never made). An index that names a block
// outside the file ends the operation with the fatal -27.
int BoardNumberHoldsMessage(TitledFile& file, DBP board, std::uint32_t number);

// Makes the container's current record a recipient of the message of
// `address_list`: an address field of `field_kind` (256 folder or inbox,
// 512 board) with the title, then the recipient list's add. -37 when the
// recipient list already names the record, -2 when the field does not fit.
EngineError AddContainerRecipient(EngineObject* address_list, EngineObject* container, std::uint32_t field_kind,
                                  std::string_view title);

// 1 when the address list already names the directory cursor's current
// entry, 0 when not, or an engine error.
int AddressListNamesEntry(EngineObject* address_list, EngineObject* directory);

// Hands the directory cursor's current entry to the recipient list of the
// address list's message with the address kind.
EngineError AddEntryRecipient(EngineObject* address_list, EngineObject* directory, std::uint32_t kind);

// Adds a mailing list's title as an address field of `field_kind` (1024
// private list, 8192 public list): -37 when a list field of that title is
// already there, -2 when it does not fit.
EngineError AddListAddressField(EngineObject* address_list, std::string_view title, std::uint32_t field_kind);

// When the field after the message's author field is a route through
// another post office, appends a route field naming this post office (-2
// when it does not fit); otherwise nothing. 0 or an engine error.
EngineError AddOwnRouteAfterForeignAuthor(EngineObject* address_list);

// The directory cursor's current entry as an address of `kind` in the
// address list, then as a recipient of its message: a post-office entry
// by `name` (normalised) with the route through it, any other entry with
// its own route. -37 when the list already names it, -2 when it does not
// fit, -1 when the entry cannot be read; else the recipient list's add.
EngineError AddDirectoryAddress(EngineObject* address_list, EngineObject* directory, std::uint32_t kind,
                                std::string_view name);

}  // namespace po
