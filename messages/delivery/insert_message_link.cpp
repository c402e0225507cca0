// Inserting one reference to a stored message into a container.

#include "engine/base/engine_error.h"
#include "engine/files/db_header.h"
#include "engine/lists/titled_file.h"
#include "engine/lists/titled_record.h"
#include "engine/session/login_state.h"
#include "engine/session/session.h"
#include "messages/delivery/delivery.h"
#include "messages/lists/message_link.h"

namespace po {
namespace {

constexpr std::uint32_t kMainTotal = 36;
constexpr std::uint32_t kMainUnread = 40;
constexpr std::uint16_t kHighestNumber = 0xFFFF;
constexpr std::uint32_t kReadPointerSize = 2;

void RaiseWord(TitledFile& file, DBP at) {
  const std::uint16_t value = file.ReadWord(at);
  if (value < 0xFFFF) file.WriteWord(at, static_cast<std::uint16_t>(value + 1));
}

void RaiseLong(TitledFile& file, DBP at) { file.WriteLong(at, file.ReadLong(at) + 1); }

// The board's next message number takes the record; the sender has read it.
InsertedLink InsertBoardEntry(Session* session, TitledFile& file, std::uint32_t sequence, std::uint32_t slot,
                              DBP board) {
  const std::uint16_t last = file.ReadWord(board + titled_field::kUnread);
  if (last >= kHighestNumber) return {err::kFull, 0};
  const auto number = static_cast<std::uint16_t>(last + 1);
  const DBP entry = file.GetTableEntry(board + titled_field::kMessages, BoardEntry::kSize, number);
  file.WriteLong(entry, slot);
  file.WriteLong(entry + 4, sequence);
  file.WriteWord(board + titled_field::kUnread, number);
  RaiseWord(file, board + titled_field::kMessageCount);
  const std::uint32_t user = session->user_number();
  if (session->login_state() != login_state::kPostOffice && user != 0) {
    const DBP pointer = file.GetTableEntry(board + titled_field::kReadPointers, kReadPointerSize, user);
    if (file.ReadWord(pointer) == last) file.WriteWord(pointer, number);
  }
  return {err::kOk, entry};
}

// A new link record, written whole in an update of its own before anything
// names it: a station that dies before the link is chained leaves only an
// unused record behind, never a chain that names an unwritten link.
DBP WriteUnchainedLink(TitledFile& file, std::uint16_t link_flags, std::uint32_t sequence, std::uint32_t slot,
                       DBP container) {
  TitledUpdate update(file);
  // A chain that does not hold together ends the delivery before anything
  // is written.
  if (!ForEachLink(file, container, [](DBP, const MessageLink&) { return true; })) file.Damaged();
  MessageLink fresh;
  fresh.slot = slot;
  fresh.flags = static_cast<std::uint16_t>(link_flags & ~link_flag::kDeleted);
  fresh.sequence = sequence;
  fresh.back = container + titled_field::kMessages;
  const DBP id = file.AllocateZeroed(MessageLink::kSize);
  WriteMessageLink(file, id, fresh);
  update.Commit();
  return id;
}

// Chains the link record `id` behind the last link of the chain.
InsertedLink InsertFolderLink(TitledFile& file, DBP id, std::uint16_t link_flags, DBP container) {
  DBP last = 0;
  std::uint32_t links = 0;
  const bool sound = ForEachLink(file, container, [&](DBP id, const MessageLink&) {
    last = id;
    ++links;
    return true;
  });
  if (!sound) file.Damaged();
  const DBP first_link_field = container + titled_field::kMessages;
  // The chain may have grown since the record was written: its back link
  // is set to the last link as it is now.
  file.WriteLong(id + MessageLink::kBackField, last != 0 ? last : first_link_field);
  file.WriteLong(last != 0 ? last : first_link_field, id);
  // The chain is the truth: a count that drifted from it is put right.
  const std::uint32_t count = links + 1;
  file.WriteWord(container + titled_field::kMessageCount, static_cast<std::uint16_t>(count < 0xFFFF ? count : 0xFFFF));
  if ((link_flags & link_flag::kRead) == 0) RaiseWord(file, container + titled_field::kUnread);
  return {err::kOk, id};
}

}  // namespace

InsertedLink InsertMessageLink(Session* session, TitledFile& file, std::uint16_t link_flags, std::uint32_t sequence,
                               std::uint32_t slot, DBP container, bool board) {
  if (session == nullptr || !file.IsRecordPlace(container, TitledRecord::kUsedSize)) return {err::kFailure, 0};
  const DBP unchained = board ? 0 : WriteUnchainedLink(file, link_flags, sequence, slot, container);
  TitledUpdate update(file);
  const InsertedLink made = board ? InsertBoardEntry(session, file, sequence, slot, container)
                                  : InsertFolderLink(file, unchained, link_flags, container);
  if (made.error != err::kOk) return made;
  if ((file.ReadWord(container + titled_field::kFlags) & titled_flag::kHoldsMessages) != 0) {
    const DBP main = file.ReadLong(header::kMainRecord);
    if (file.IsRecordPlace(main, kMainUnread + 4)) {
      RaiseLong(file, main + kMainTotal);
      if (board || (link_flags & link_flag::kRead) == 0) RaiseLong(file, main + kMainUnread);
    }
  }
  update.Commit();
  return made;
}

}  // namespace po
