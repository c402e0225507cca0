#pragma once
// Before a folder is archived its unread messages are marked read, and
// every one whose link still asks for a return receipt gets one: a new
// message to its author, stored in the message database and linked into
// the inbox of the author's mailbox file (or of the post office it is
// reached through).

#include <cstdint>
#include <string>
#include <vector>

#include "archiver/message_heading.h"
#include "archiver/selection.h"

namespace po::archiver {

struct ArchiverState;

// The stored record a link names; slot 0 for a link marked deleted.
struct LinkIdentity {
  std::int32_t slot = 0;
  std::uint32_t sequence = 0;
};
LinkIdentity LinkTarget(DbFileObject& mailbox, Dbp link);

// Marks the selected unread messages read and sends the receipts they
// owe, printing the progress and the count.
void ReturnReceipts(ArchiverState& state, SelectionList& list);

// Marks entry `index` read and clears its receipt request, deciding from
// the link's flags as they stand inside the update (another station may
// have read or deleted it meanwhile); true when a receipt is owed.
bool MarkMessageRead(ArchiverState& state, SelectionList& list, std::size_t index);

// Composes, stores and delivers the receipt for the message of the link;
// true when it was stored and reached its recipient.
bool SendReceipt(ArchiverState& state, Dbp link);

// Address kinds of a receipt's addressee.
inline constexpr int kPlainAddress = 0;
inline constexpr int kRoutedAddress = 1;
inline constexpr int kRoutedAliasAddress = 2;

// Whom a receipt for the record goes to: the directory entry, 0 when the
// author is not known. For a routed author, `group` gets the author field
// and the route fields before the hop found, and `alias` the author's
// alias field when there is one.
struct Addressee {
  Dbp entry = 0;
  int kind = kPlainAddress;
  std::vector<std::uint8_t> group;
  std::vector<std::uint8_t> alias;
};
Addressee FindAuthorEntry(ArchiverState& state, const RecordBuffer& record, std::uint32_t used);

// The last route hop after `position` (up to `end`) that is not this post
// office and that the directory knows, trying from the last hop back; its
// offset is left in `position`.
bool ResolveRoutedAddress(ArchiverState& state, const RecordBuffer& record, std::uint32_t end,
                          std::uint32_t& position, Dbp& entry);

bool IsOwnPostOffice(ArchiverState& state, const std::string& text);

// Appends `group` retyped to `type`, then route fields for the entry and
// every entry its links reach.
bool AddRoutedAddress(ArchiverState& state, HeadingBuffer& heading, std::uint8_t type,
                      const std::vector<std::uint8_t>& group, Dbp entry);

// Appends a link to the container's chain in the open mailbox file,
// inside one update; the container's new message count.
std::uint32_t AddMessageLink(DbFileObject& mailbox, Dbp container, std::int32_t slot, std::uint32_t sequence,
                             std::uint16_t flags);

// Links the stored record into the inbox of every recipient's mailbox
// file; the number of recipients not reached. The user's own mailbox file
// is closed meanwhile and open again afterwards.
int DeliverMessage(ArchiverState& state, const RecipientTable& table, std::int32_t slot, std::uint32_t sequence);

}  // namespace po::archiver
