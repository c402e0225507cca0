#include "archiver/receipts.h"

#include <algorithm>

#include "archiver/archiver_state.h"
#include "archiver/date_text.h"
#include "archiver/directory_names.h"
#include "archiver/files/fatal_end.h"
#include "archiver/little_endian.h"
#include "archiver/message_store.h"
#include "archiver/storage/index_tables.h"
#include "archiver/storage/number_lookups.h"
#include "archiver/storage/numbered_files.h"
#include "archiver/storage/space_allocation.h"
#include "archiver/text_utils.h"
#include "archiver/user_login.h"

namespace po::archiver {
namespace {

constexpr std::size_t kLongestRequestText = 127;
constexpr std::size_t kBodyCells = 256;
constexpr std::uint16_t kBodyClass = 1;
constexpr std::uint16_t kAttributeClass = 23;
constexpr int kLongestLinkPath = 64;
constexpr std::uint8_t kCarriageReturn = 0x0D;

void LowerWord(DbFileObject& file, Dbp at) {
  const std::uint16_t value = ReadDbWord(file, at);
  if (value > 0) WriteDbWord(file, at, static_cast<std::uint16_t>(value - 1));
}
void LowerLong(DbFileObject& file, Dbp at) {
  const std::uint32_t value = ReadDbLong(file, at);
  if (static_cast<std::int32_t>(value) > 0) WriteDbLong(file, at, value - 1);
}
void RaiseWord(DbFileObject& file, Dbp at) {
  const std::uint16_t value = ReadDbWord(file, at);
  if (value < 0xFFFF) WriteDbWord(file, at, static_cast<std::uint16_t>(value + 1));
}
void RaiseLong(DbFileObject& file, Dbp at) { WriteDbLong(file, at, ReadDbLong(file, at) + 1); }

// The container whose entry stands nearest before `index`.
Dbp ContainerOf(const SelectionList& list, std::size_t index) {
  for (std::size_t i = index + 1; i-- > 0;) {
    if ((list.entries[i].flags & selection_flag::kContainer) != 0) return GetSelectionEntry(list, i).dbp;
  }
  return 0;
}

Dbp LookUpName(ArchiverState& state, const std::string& name) {
  if (name.empty()) return 0;
  return FindDirectoryEntryByName(state.post_office_file, name, name.size() + 1);
}

std::vector<std::uint8_t> FieldBytes(const RecordBuffer& record, std::uint32_t at, std::uint32_t end) {
  const std::uint32_t stop = std::min<std::uint32_t>(end, static_cast<std::uint32_t>(record.size()));
  return std::vector<std::uint8_t>(record.begin() + at, record.begin() + stop);
}

std::uint32_t FieldEnd(const RecordBuffer& record, std::uint32_t at) { return at + 2 + record[at + 1]; }

// The receipt's text: "Re: ", the source's subject, a carriage return.
std::vector<std::uint16_t> ReceiptBody(const RecordBuffer& source, std::uint32_t used) {
  std::string text = "Re: ";
  std::uint32_t at = kRecordHeaderSize;
  if (const std::uint32_t subject = FindField(source, used, field_type::kSubject, at)) {
    text += FieldText(source, subject);
  }
  text = text.substr(0, kBodyCells - 1);
  text += static_cast<char>(kCarriageReturn);
  std::vector<std::uint16_t> cells;
  for (const char ch : text) cells.push_back(static_cast<std::uint8_t>(ch));
  return cells;
}

bool AppendBytes(HeadingBuffer& heading, const std::vector<std::uint8_t>& bytes) {
  const auto count = static_cast<std::uint32_t>(bytes.size());
  if (!CheckHeadingSpace(heading, count) || !heading.Open(heading.used, count)) return false;
  std::copy(bytes.begin(), bytes.end(), heading.bytes.begin() + (heading.used - count));
  return true;
}

void ReportUndeliverable(ArchiverState& state, std::int32_t user_number) {
  std::string text = state.texts->Get(text_number::kUndeliverable);
  if (const Dbp entry = EntryByNumber(state.post_office_file, user_number)) {
    text += FormatDirectoryName(state.post_office_file, entry);
  }
  PrintText(text + "\n");
}

}  // namespace

LinkIdentity LinkTarget(DbFileObject& mailbox, Dbp link) {
  if (link == 0) return {};
  const std::uint8_t* bytes = MapDbOffset(mailbox, link, kMessageLinkBytes);
  if ((LoadLe16(bytes + kLinkFlags) & link_flag::kDeleted) != 0) return {};
  return {static_cast<std::int32_t>(LoadLe32(bytes + kLinkSlot)), LoadLe32(bytes + kLinkSequence)};
}

bool MarkMessageRead(ArchiverState& state, SelectionList& list, std::size_t index) {
  DbFileObject& mailbox = state.mailbox_file;
  SelectionEntry& entry = list.entries[index];
  LockDbFile(mailbox);
  const std::uint16_t flags = ReadDbWord(mailbox, entry.dbp + kLinkFlags);
  const bool gone = (flags & link_flag::kDeleted) != 0;
  const bool newly_read = !gone && (flags & link_flag::kRead) == 0;
  const bool wanted = !gone && (flags & link_flag::kReceiptWanted) != 0;
  if (newly_read || wanted) {
    WriteDbWord(mailbox, entry.dbp + kLinkFlags,
                static_cast<std::uint16_t>((flags | link_flag::kRead) & ~link_flag::kReceiptWanted));
  }
  const Dbp container = ContainerOf(list, index);
  if (newly_read && container != 0) {
    LowerWord(mailbox, container + kContainerUnread);
    const Dbp main = ReadDbLong(mailbox, kUserRecordField);
    if ((ReadDbWord(mailbox, container + kContainerFlags) & kContainerHasMainTotals) != 0 && main != 0) {
      LowerLong(mailbox, main + kMainUnreadTotal);
    }
  }
  UnlockDbFile(mailbox);
  // Read now, whoever marked it.
  entry.flags = static_cast<std::uint8_t>(entry.flags & ~selection_flag::kUnread);
  return wanted;
}

void ReturnReceipts(ArchiverState& state, SelectionList& list) {
  constexpr std::uint8_t kBoth = selection_flag::kSelected | selection_flag::kUnread;
  int returned = 0;
  bool announced = false;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    const SelectionEntry entry = list.entries[i];
    if ((entry.flags & selection_flag::kContainer) != 0 || (entry.flags & kBoth) != kBoth) continue;
    if (!MarkMessageRead(state, list, i)) continue;
    if (!announced) PrintText("Returning receipt...");
    announced = true;
    if (SendReceipt(state, entry.dbp)) ++returned;
  }
  if (returned == 1) PrintText("1 receipt returned\n");
  if (returned > 1) PrintText("\b\b\bs..." + std::to_string(returned) + " receipts returned\n");
}

bool IsOwnPostOffice(ArchiverState& state, const std::string& text) {
  return EqualTextNoCase(text, PostOfficeName(state));
}

bool ResolveRoutedAddress(ArchiverState& state, const RecordBuffer& record, std::uint32_t end,
                          std::uint32_t& position, Dbp& entry) {
  for (;;) {
    std::uint32_t candidate = 0;
    for (std::uint32_t at = position; at + 1 < end && record[at] == field_type::kRoute; at = FieldEnd(record, at)) {
      if (FieldEnd(record, at) > end || IsOwnPostOffice(state, FieldText(record, at))) break;
      candidate = at;
    }
    if (candidate == 0) return false;
    if (const Dbp found = LookUpName(state, FieldText(record, candidate))) {
      position = candidate;
      entry = found;
      return true;
    }
    end = candidate;
  }
}

Addressee FindAuthorEntry(ArchiverState& state, const RecordBuffer& record, std::uint32_t used) {
  Addressee addressee;
  std::uint32_t position = 0;
  const std::uint32_t author = FindAuthorField(record, used, position);
  if (author == 0) return addressee;
  std::uint32_t alias_at = position;
  const bool has_alias = FindFieldOfType(record, used, alias_at) && FieldEnd(record, alias_at) <= used;
  std::uint32_t hop = position;
  Dbp entry = 0;
  if (ResolveRoutedAddress(state, record, used, hop, entry)) {
    addressee.kind = kRoutedAddress;
    addressee.group = FieldBytes(record, author, hop);
    if (has_alias) {
      addressee.kind = kRoutedAliasAddress;
      addressee.alias = FieldBytes(record, alias_at, FieldEnd(record, alias_at));
    }
    addressee.entry = entry;
    return addressee;
  }
  addressee.entry = LookUpName(state, FieldText(record, author));
  if (addressee.entry == 0 && has_alias) addressee.entry = LookUpName(state, FieldText(record, alias_at));
  return addressee;
}

bool AddRoutedAddress(ArchiverState& state, HeadingBuffer& heading, std::uint8_t type,
                      const std::vector<std::uint8_t>& group, Dbp entry) {
  if (group.empty()) return false;
  std::vector<std::uint8_t> retyped = group;
  retyped[0] = type;
  if (!AppendBytes(heading, retyped)) return false;
  for (int step = 0; entry != 0 && step < kLongestLinkPath; ++step) {
    if (!AddNameField(state, heading, field_type::kRoute, entry)) return false;
    entry = FollowEntryLink(state, entry);
  }
  return EnsureAuthorRoute(state, heading);
}

std::uint32_t AddMessageLink(DbFileObject& mailbox, Dbp container, std::int32_t slot, std::uint32_t sequence,
                             std::uint16_t flags) {
  LockDbFile(mailbox);
  // The chain is followed to its end, whatever the count says; a count
  // that drifted from it is put right.
  const Dbp first_link_field = container + kContainerFirstLink;
  Dbp last = 0;
  std::uint32_t links = 0;
  WalkGuard guard(mailbox, kMessageLinkBytes);
  for (Dbp link = ReadDbLong(mailbox, first_link_field); link != 0; link = ReadDbLong(mailbox, link)) {
    last = link;
    ++links;
    guard.Step();
  }
  const Dbp link = AllocateDbSpace(mailbox, last != 0 ? last : first_link_field, kMessageLinkBytes);
  WriteDbLong(mailbox, link + kLinkSlot, static_cast<std::uint32_t>(slot));
  WriteDbWord(mailbox, link + kLinkFlags, flags);
  WriteDbLong(mailbox, link + kLinkSequence, sequence);
  WriteDbLong(mailbox, link + kLinkBack, last != 0 ? last : first_link_field);
  const std::uint32_t count = links + 1;
  WriteDbWord(mailbox, container + kContainerCount, static_cast<std::uint16_t>(std::min<std::uint32_t>(count, 0xFFFF)));
  const bool unread = (flags & link_flag::kRead) == 0;
  if (unread) RaiseWord(mailbox, container + kContainerUnread);
  const Dbp main = ReadDbLong(mailbox, kUserRecordField);
  if ((ReadDbWord(mailbox, container + kContainerFlags) & kContainerHasMainTotals) != 0 && main != 0) {
    RaiseLong(mailbox, main + kMainMessageTotal);
    if (unread) RaiseLong(mailbox, main + kMainUnreadTotal);
  }
  UnlockDbFile(mailbox);
  return count;
}

int DeliverMessage(ArchiverState& state, const RecipientTable& table, std::int32_t slot, std::uint32_t sequence) {
  DbFileObject& mailbox = state.mailbox_file;
  int failed = 0;
  CloseDbFile(mailbox, true);
  for (const Recipient& recipient : table) {
    mailbox.path = BuildNumberedFileName(state.post_office_directory, "USR", recipient.user_number, 0);
    mailbox.file_number = recipient.user_number;
    // Locked for good: no other station changes it while the link goes in.
    if (!OpenDbFile(mailbox, kOpenLockedForGood)) {
      ReportUndeliverable(state, recipient.user_number);
      ++failed;
      continue;
    }
    const Dbp inbox = ReadDbLong(mailbox, kInboxHead);
    if (inbox == 0) {
      ReportUndeliverable(state, recipient.user_number);
      ++failed;
    } else {
      AddMessageLink(mailbox, inbox, slot, sequence, 0);
    }
    CloseDbFile(mailbox, true);
  }
  mailbox.path = BuildNumberedFileName(state.post_office_directory, "USR", state.user_number, 0);
  mailbox.file_number = state.user_number;
  if (!OpenDbFile(mailbox, 0)) EndProgram("Database file cannot be opened.\n", 1);
  return failed;
}

bool SendReceipt(ArchiverState& state, Dbp link) {
  const LinkIdentity target = LinkTarget(state.mailbox_file, link);
  if (target.slot == 0) return false;
  HeadingBuffer heading;
  std::uint32_t position = 0;
  const std::uint32_t used = ReadMessageById(state.post_office_file, state.message_database, true, heading.bytes,
                                             target.slot, target.sequence, position);
  if (used == 0) return false;
  std::uint32_t at = kRecordHeaderSize;
  const std::uint32_t request = FindField(heading.bytes, used, field_type::kReceiptRequest, at);
  if (request == 0) return false;
  const std::string request_text = FieldText(heading.bytes, request).substr(0, kLongestRequestText);
  const Addressee addressee = FindAuthorEntry(state, heading.bytes, used);
  if (addressee.entry == 0) {
    PrintText("Sender name not in mail directory.");
    return false;
  }
  const std::string date = FormatDateText(heading.Long(record_header::kDate), state.country);
  const std::string time = FormatTimeText(heading.Long(record_header::kTime), *state.texts, state.country);
  const FormatArgument arguments[] = {std::string_view(date), std::string_view(time)};
  const std::string subject = FormatPercentText("Receipt of %s %s message", arguments);
  const std::vector<std::uint16_t> body = ReceiptBody(heading.bytes, used);

  RecipientTable table;
  InitMessageHeading(state, heading, table);
  AddTextField(heading, field_type::kSubject, subject);
  AddTextField(heading, field_type::kReceipt, request_text);
  if (addressee.kind == kPlainAddress) {
    AddAddressFromEntry(state, heading, field_type::kRecipient, addressee.entry);
  } else if (AddRoutedAddress(state, heading, field_type::kRecipient, addressee.group, addressee.entry) &&
             addressee.kind == kRoutedAliasAddress) {
    AppendBytes(heading, addressee.alias);
  }
  AddRecipient(state, table, addressee.entry);
  if (!AddTextItem(state, heading, 0, body, kBodyClass, kAttributeClass)) {
    PrintText("Insufficient disk space to store message.");
    return false;
  }
  const bool stored = StoreMessage(state, heading, table);
  // Nothing tries a receipt again: its scratch file goes whatever
  // happened, so that the next receipt's can take the name.
  DeleteSegTempFiles(state, heading);
  return stored;
}

}  // namespace po::archiver
