// Changing the address of a remote entry, which may link it to another
// entry (an alias, or a name reached through a hub post office) and so
// decide whether it keeps its mailbox file.

#include "engine/directory/dir_upkeep.h"
#include "engine/directory/dir_upkeep_address.h"
#include "engine/directory/dir_upkeep_chain.h"
#include "engine/directory/dir_upkeep_mailbox.h"
#include "engine/directory/directory_lookup.h"
#include "engine/directory/location_record.h"
#include "engine/files/page_table.h"

namespace po {
namespace {

bool TooLongForText(std::string_view text) { return text.size() + 1 >= kNameKeyLimit; }

}  // namespace

std::string DirUpkeep::RebuildAddress(const DirectoryEntry& entry) {
  std::optional<LocationRecord> location = ReadLocation(dirvault_, entry);
  if (!location) return {};
  if (!location->IsLinked()) return ReadAddress(dirvault_, *location);
  return upkeep::NameWithAddress(ShownAddress(dirvault_, entry), ReadAddress(dirvault_, *location));
}

EngineError DirUpkeep::CheckAddressText(DBP entry, std::string_view text) {
  if (text.empty()) return err::kOk;
  if (std::optional<upkeep::LinkTarget> link = upkeep::ResolveLink(dirvault_, entry, text)) {
    return TooLongForText(link->rest) ? err::kTooLong : err::kOk;
  }
  // A plain address text is held to the size of a name as well: the
  // look-ups and the rebuild of an entry take no more.
  return TooLongForText(text) ? err::kTooLong : err::kOk;
}

EngineError DirUpkeep::SetEntryAddress(DBP entry, std::string_view text) {
  const DirectoryEntry record = upkeep::LoadEntry(dirvault_, entry);
  if (record.IsLocal()) return err::kFailure;
  if (EngineError checked = CheckAddressText(entry, text); checked != err::kOk) return checked;
  if (std::optional<upkeep::LinkTarget> link = upkeep::ResolveLink(dirvault_, entry, text)) {
    upkeep::LinkEntry(dirvault_, entry, link->target, link->rest);
    return err::kOk;
  }
  std::uint16_t flags = (record.flags & upkeep::kKeptByPlainAddress) | entry_flag::kHasLocation;
  if (record.IsPostOffice() && upkeep::IsPathAddress(text)) flags |= entry_flag::kPathAddress;
  upkeep::WriteLocation(dirvault_, entry, flags, text, 0);
  return err::kOk;
}

EngineError DirUpkeep::SetAddress(std::string_view text) {
  DirectoryEntry entry;
  if (!LoadCurrent(&entry)) return err::kFailure;
  if (entry.IsLocal()) return err::kFailure;
  if (text == ShownAddress(dirvault_, entry)) return err::kOk;
  if (EngineError checked = CheckAddressText(current_, text); checked != err::kOk) return checked;
  {
    UpdateScope update(dirvault_);
    if (!text.empty()) {
      if (EngineError set = SetEntryAddress(current_, text); set != err::kOk) {
        update.Commit();
        return set;
      }
    } else {
      upkeep::WriteLocation(dirvault_, current_, entry.flags & upkeep::kKeptByPlainAddress, {}, 0);
    }
    update.Commit();
  }
  const EngineError settled = SettleMailboxAfterAddress(current_);
  UpdateBoardMembership();
  Record(current_, false);
  return settled;
}

// An entry that became an alias or a name reached through a hub loses its
// mailbox file, unless an alias's mailbox still holds mail (then it keeps
// the file, marked 0x4000); one that stopped being either gets a mailbox
// file again. A mailbox that cannot be read counts as holding mail, and a
// file whose messages cannot be released is kept, marked 0x4000: no mail
// is lost on the way.
EngineError DirUpkeep::SettleMailboxAfterAddress(DBP entry) {
  DirectoryEntry record = upkeep::LoadEntry(dirvault_, entry);
  const bool linked = (record.flags & upkeep::kLinkKinds) != 0;
  const bool has_file = (record.flags & entry_flag::kNoMailbox) == 0;
  if (linked && has_file) {
    const bool via_hub = (record.flags & entry_flag::kViaHub) != 0;
    EngineError result = err::kOk;
    std::uint16_t flags = record.flags | entry_flag::kMailboxKept;
    if (via_hub || upkeep::MailboxIsEmpty(session_, record.user_number)) {
      result = upkeep::DeleteMailbox(session_, record.user_number);
      if (result == err::kOk) flags = (record.flags | entry_flag::kNoMailbox) & ~entry_flag::kMailboxKept;
    }
    if (flags != record.flags) {
      UpdateScope update(dirvault_);
      WriteFlags(entry, flags);
      update.Commit();
    }
    return result;
  }
  if (!linked && !has_file) {
    if (EngineError made = upkeep::CreateMailbox(session_, record.user_number); made != err::kOk) return made;
    UpdateScope update(dirvault_);
    WriteFlags(entry, record.flags & ~entry_flag::kNoMailbox);
    update.Commit();
  }
  return err::kOk;
}

EngineError DirUpkeep::SetLinkedAddress(std::string_view text) {
  DirectoryEntry entry;
  if (!LoadCurrent(&entry)) return err::kFailure;
  std::optional<LocationRecord> location = ReadLocation(dirvault_, entry);
  if (!location || !location->IsLinked()) {
    // The present address (empty too), one blank and the text.
    return SetAddress(ShownAddress(dirvault_, entry) + ' ' + std::string(text));
  }
  if (TooLongForText(text)) return err::kTooLong;
  {
    UpdateScope update(dirvault_);
    upkeep::WriteLocation(dirvault_, current_, entry.flags, text, location->linked_number);
    update.Commit();
  }
  UpdateBoardMembership();
  Record(current_, false);
  return err::kOk;
}

}  // namespace po
