/*
 * Decides which directory entries take part in the exchange and keeps the session's list of
 * changed ones. RecordChangedEntry tests the session, then the entry's setting, then the list so
 * far, and only then appends bytes and raises the session's count. DecodeChangedEntries reads
 * those bytes back and also serves the duplicate test, so writer and reader must agree on the two
 * record sizes. Settings are read from dirvault; the list is held by the session.
 */
#include "engine/directory/dir_upkeep_changes.h"

#include <array>

#include "engine/base/byte_order.h"
#include "engine/directory/directory_lookup.h"
#include "engine/storage/keyed_profile.h"
#include "engine/session/login_state.h"
#include "engine/files/page_table.h"
#include "engine/storage/page_table_store.h"
#include "engine/session/session.h"
#include "engine/files/user_pt.h"

namespace po::upkeep {
namespace {

// The mark shares a long with the DBP, so a DBP must stay below 0x80000000; decoding masks the bit
// off again.
constexpr std::uint32_t kRenameBit = 0x80000000u;

// The directory-exchange defaults: the profile record of type 1.
constexpr std::size_t kExchangeProfileSize = 16;
constexpr std::size_t kRecordsChanges = 2;
constexpr std::size_t kPostOfficeDefault = 4;
constexpr std::size_t kRemoteUserDefault = 6;

// Flags of a remote entry that is not a plain remote user.
constexpr std::uint16_t kNotPlainRemote = entry_flag::kPostOffice | entry_flag::kViaHub | entry_flag::kAlias;

std::optional<std::array<std::uint8_t, kExchangeProfileSize>> ExchangeProfile(PageTable& dirvault) {
  PageTableStore store(dirvault);
  if (FindKeyedProfile(kExchangeDefaultsKey, store) == 0) return std::nullopt;
  std::array<std::uint8_t, kExchangeProfileSize> bytes;
  ReadKeyedProfile(kExchangeDefaultsKey, bytes.data(), bytes.size(), store);
  return bytes;
}

bool IsListed(const std::vector<ChangedEntry>& list, DBP entry) {
  for (const ChangedEntry& change : list) {
    if (change.entry == entry) return true;
  }
  return false;
}

}  // namespace

std::vector<ChangedEntry> DecodeChangedEntries(const std::vector<std::uint8_t>& buffer, std::uint32_t count) {
  std::vector<ChangedEntry> list;
  std::size_t at = 0;
  // Reading ends at the count or at the first record the bytes cannot hold. With 12 bytes, a count
  // of 2 and a rename in front, only the rename is returned, as the 2 bytes left are fewer than 4.
  for (std::uint32_t i = 0; i < count && at + kPlainChangeSize <= buffer.size(); ++i) {
    ChangedEntry change;
    const std::uint32_t first = LoadLe32(buffer.data() + at);
    change.entry = first & ~kRenameBit;
    change.renamed = (first & kRenameBit) != 0;
    if (change.renamed) {
      if (at + kRenameChangeSize > buffer.size()) break;
      change.old_name_length = LoadLe16(buffer.data() + at + 4);
      change.old_name = LoadLe32(buffer.data() + at + 6);
      at += kRenameChangeSize;
    } else {
      at += kPlainChangeSize;
    }
    list.push_back(change);
  }
  return list;
}

std::uint16_t ExchangeSetting(PageTable& dirvault, const DirectoryEntry& entry) {
  if ((entry.flags & entry_flag::kOwnExchange) != 0) {
    // A flagged entry without a location record falls through to the defaults below.
    if (std::optional<LocationRecord> location = ReadLocation(dirvault, entry)) return location->exchange_setting;
  }
  std::optional<std::array<std::uint8_t, kExchangeProfileSize>> profile = ExchangeProfile(dirvault);
  if (!profile) return kDefaultExchangeSetting;
  if (entry.IsPostOffice()) return LoadLe16(profile->data() + kPostOfficeDefault);
  if (!entry.IsLocal() && (entry.flags & kNotPlainRemote) == 0) return LoadLe16(profile->data() + kRemoteUserDefault);
  return kDefaultExchangeSetting;
}

bool EntryQualifiesForUpdates(PageTable& dirvault, const DirectoryEntry& entry) {
  std::optional<std::array<std::uint8_t, kExchangeProfileSize>> profile = ExchangeProfile(dirvault);
  // The profile has to be tested before the setting: without one ExchangeSetting gives 17, whose
  // bit 0 is set, and the entry would qualify.
  if (!profile || (LoadLe16(profile->data() + kRecordsChanges) & 0x0001) == 0) return false;
  return (ExchangeSetting(dirvault, entry) & kExchangeRecorded) != 0;
}

bool RecordChangedEntry(Session& session, DBP entry, bool rename) {
  if (session.login_state() != login_state::kPostOffice || !session.mail_directory_updates()) return false;
  PageTable& dirvault = *session.post_office_table();
  std::optional<DirectoryEntry> record = ReadEntry(dirvault, entry);
  if (!record || !EntryQualifiesForUpdates(dirvault, *record)) return false;
  std::vector<std::uint8_t>& buffer = session.changed_entries();
  if (IsListed(DecodeChangedEntries(buffer, session.changed_entry_count()), entry)) return false;
  const std::size_t size = rename ? kRenameChangeSize : kPlainChangeSize;
  // At 16,380 bytes a plain record still fits (16,384) but a rename does not (16,390).
  if (buffer.size() + size > kChangedEntryBuffer) return false;
  std::array<std::uint8_t, kRenameChangeSize> bytes{};
  StoreLe32(bytes.data(), rename ? (entry | kRenameBit) : entry);
  // Length and DBP are taken from the entry as it stands, so a rename must be recorded before the
  // new name is stored.
  if (rename) {
    StoreLe16(bytes.data() + 4, record->name_length);
    StoreLe32(bytes.data() + 6, record->name);
  }
  buffer.insert(buffer.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  // The count must rise with the buffer, since decoding ignores bytes beyond it.
  session.set_changed_entry_count(session.changed_entry_count() + 1);
  return true;
}

}  // namespace po::upkeep
