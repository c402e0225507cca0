/*
 * Reads and writes the records by which containers name stored messages, moving them between file
 * bytes and structs. ForEachLink follows a chain from the container's first-link field, with one
 * ReadMessageLink for each step, while ReadBoardEntry goes straight to an entry by its number.
 */
#include "messages/lists/message_link.h"

#include "engine/base/byte_order.h"
#include "engine/lists/titled_file.h"
#include "engine/lists/titled_record.h"

namespace po {

MessageLink MessageLink::Decode(const std::uint8_t* b) {
  MessageLink link;
  link.next = LoadLe32(b + 0);
  link.slot = LoadLe32(b + 4);
  link.flags = LoadLe16(b + 8);
  // The 16-bit flags put this field at offset 10, so the fields are loaded one by one; the
  // struct's own layout need not match the 18 bytes.
  link.sequence = LoadLe32(b + 10);
  link.back = LoadLe32(b + 14);
  return link;
}

void MessageLink::Encode(std::uint8_t* b) const {
  StoreLe32(b + 0, next);
  StoreLe32(b + 4, slot);
  StoreLe16(b + 8, flags);
  StoreLe32(b + 10, sequence);
  StoreLe32(b + 14, back);
}

std::optional<MessageLink> ReadMessageLink(TitledFile& file, DBP id) {
  if (!file.IsRecordPlace(id, MessageLink::kSize)) return std::nullopt;
  std::uint8_t bytes[MessageLink::kSize];
  file.ReadBytes(id, bytes, sizeof bytes);
  return MessageLink::Decode(bytes);
}

void WriteMessageLink(TitledFile& file, DBP id, const MessageLink& link) {
  // These offsets must stay the same as those in Decode and Encode.
  file.WriteLong(id + 0, link.next);
  file.WriteLong(id + 4, link.slot);
  file.WriteWord(id + 8, link.flags);
  file.WriteLong(id + 10, link.sequence);
  file.WriteLong(id + 14, link.back);
}

bool ForEachLink(TitledFile& file, DBP container, const std::function<bool(DBP, const MessageLink&)>& visit) {
  std::uint32_t bound = file.WalkBound(MessageLink::kSize);
  for (DBP id = file.ReadLong(container + titled_field::kMessages); id != 0;) {
    // A chain that loops uses up the bound and ends here as damaged.
    if (bound-- == 0) return false;
    const std::optional<MessageLink> link = ReadMessageLink(file, id);
    if (!link) return false;
    // A visitor that stops early still counts as a sound walk.
    if (!visit(id, *link)) return true;
    // `link` is a copy made before the visit, so the walk goes on correctly even if the visitor
    // changes the link in the file.
    id = link->next;
  }
  return true;
}

std::optional<BoardEntry> ReadBoardEntry(TitledFile& file, DBP board, std::uint32_t number) {
  if (number == 0) return std::nullopt;
  const DBP at = file.FindTableEntry(board + titled_field::kMessages, BoardEntry::kSize, number);
  if (at == 0) return std::nullopt;
  return BoardEntry{file.ReadLong(at), file.ReadLong(at + 4)};
}

}  // namespace po
