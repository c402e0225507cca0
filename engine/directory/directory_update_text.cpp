/*
 * Writes the changed directory entries to a text file, one block of labelled lines for each.
 * WriteDirectoryUpdateFile decodes the session's change list, reads each entry afresh from
 * dirvault, skips those that do not qualify and has FormatUpdateText build the block. The text
 * thus shows an entry as it is now; the change record adds just the old name after a renaming. The
 * session's list is left as it is, and clearing it is up to the caller.
 */
#include "engine/directory/directory_update_text.h"

#include <optional>

#include "engine/storage/checked_record.h"
#include "engine/directory/dir_upkeep_address.h"
#include "engine/directory/dir_upkeep_changes.h"
#include "engine/directory/directory_lookup.h"
#include "engine/directory/location_record.h"
#include "engine/files/page_table.h"
#include "engine/session/session.h"
#include "engine/files/user_pt.h"
#include "platform/env.h"

namespace po {
namespace {

constexpr char kLineEnd[] = "\r\n";

std::string LastFirstOf(PageTable& dirvault, DBP entry) {
  std::optional<DirectoryEntry> record = ReadEntry(dirvault, entry);
  if (!record) return {};
  std::optional<StoredName> name = ReadEntryName(dirvault, *record);
  return name ? name->LastFirst() : std::string();
}

std::string OwnPostOfficeName(PageTable& dirvault) {
  std::optional<StoredName> own = PostOfficeOwnName(dirvault);
  return own ? own->LastFirst() : std::string();
}

// The letter of the entry's kind on the text's "Locn: " line (after a D
// for a deleted entry). Not the location letter of the directory's
// attribute 0x2000:19 (LocationLetter), which tells hubs apart.
char LocnLineLetter(std::uint16_t flags) {
  // The post office test comes first, so a post office reached through a hub is also 'P'.
  if ((flags & entry_flag::kPostOffice) != 0) return 'P';
  if ((flags & entry_flag::kAlias) != 0) return 'A';
  constexpr std::uint16_t kRemoteKinds = entry_flag::kRemote | entry_flag::kPostOffice | entry_flag::kViaHub;
  // The mask compares three flags at once: 0x0001 gives 'R', while 0x0009, a remote user reached
  // through a hub, differs from kRemote and falls through to 'L'.
  if ((flags & kRemoteKinds) == entry_flag::kRemote) return 'R';
  return 'L';
}

std::string AddressLine(PageTable& dirvault, const DirectoryEntry& entry) {
  // A post office reached directly is shown with this post office's own name, and its location
  // record is not read.
  if (entry.IsPostOffice() && (entry.flags & entry_flag::kViaHub) == 0) return OwnPostOfficeName(dirvault);
  std::optional<LocationRecord> location = ReadLocation(dirvault, entry);
  std::string name;
  if (location && location->IsLinked()) {
    name = LastFirstOf(dirvault, EntryByNumber(dirvault, location->linked_number));
  } else if (!entry.IsPostOffice()) {
    // An unlinked entry is placed under this post office. A post office reached through a hub gets
    // no name here, so its line holds the address text alone.
    name = OwnPostOfficeName(dirvault);
  }
  const std::string text = location ? ReadAddress(dirvault, *location) : std::string();
  if (name.empty()) return text;
  return upkeep::NameWithAddress(name, text);
}

// A plain file of the program's own, closed when it goes.
class UpdateFile {
 public:
  explicit UpdateFile(const std::string& name) {
    // IsOpen and Close go by the handle alone, so a failed creation must leave kNoHandle in it.
    if (CurrentEnv()->CreateOwnFile(name, &handle_) != kDosOk) handle_ = kNoHandle;
  }
  ~UpdateFile() { Close(); }
  UpdateFile(const UpdateFile&) = delete;
  UpdateFile& operator=(const UpdateFile&) = delete;

  bool IsOpen() const { return handle_ != kNoHandle; }
  bool Write(const std::string& text) {
    std::uint32_t put = 0;
    const DosError e = CurrentEnv()->Write(handle_, text.data(), static_cast<std::uint32_t>(text.size()), &put);
    // A DOS write to a full disk can report success with fewer bytes put, so the count is compared
    // as well.
    return e == kDosOk && put == text.size();
  }
  bool Close() {
    if (handle_ == kNoHandle) return true;
    const bool closed = CurrentEnv()->Close(handle_) == kDosOk;
    // The handle is dropped even when closing failed, so the destructor does not close it a second
    // time.
    handle_ = kNoHandle;
    return closed;
  }

 private:
  FileHandle handle_ = kNoHandle;
};

std::optional<StoredName> OldName(PageTable& dirvault, const upkeep::ChangedEntry& change) {
  if (!change.renamed) return std::nullopt;
  std::optional<std::string> bytes = ReadStoredBytes(dirvault, change.old_name, change.old_name_length);
  // An old name that cannot be read is treated like no renaming: the block is still written,
  // without its "Chng: " line.
  if (!bytes) return std::nullopt;
  return StoredName(std::move(*bytes));
}

}  // namespace

std::string FormatUpdateText(PageTable& dirvault, DBP entry, const std::optional<StoredName>& old_name) {
  std::optional<DirectoryEntry> record = ReadEntry(dirvault, entry);
  if (!record) return {};
  std::string text = "Name: ";
  // After a renaming the old name takes the "Name: " line and the current one moves to "Chng: ";
  // otherwise the current name follows "Name: " directly.
  if (old_name) text += old_name->LastFirst() + kLineEnd + "Chng: ";
  text += LastFirstOf(dirvault, entry) + kLineEnd;
  text += "Locn: ";
  // The D stands before the kind's letter, so flags 0x2001 give "DR".
  if ((record->flags & entry_flag::kDeleted) != 0) text += 'D';
  text += LocnLineLetter(record->flags);
  text += kLineEnd;
  text += "Addr: " + AddressLine(dirvault, *record) + kLineEnd;
  text += "Cmts: " + ReadComment(dirvault, *record) + kLineEnd;
  return text;
}

EngineError WriteDirectoryUpdateFile(Session& session, const std::string& file_name) {
  PageTable* dirvault = session.post_office_table();
  if (dirvault == nullptr) return err::kFailure;
  const std::vector<upkeep::ChangedEntry> changes =
      upkeep::DecodeChangedEntries(session.changed_entries(), session.changed_entry_count());
  // Tested before the file is created, so an empty list leaves no file behind.
  if (changes.empty()) return err::kFailure;
  UpdateFile file(file_name);
  if (!file.IsOpen()) return err::kFailure;
  for (const upkeep::ChangedEntry& change : changes) {
    std::optional<DirectoryEntry> entry = ReadEntry(*dirvault, change.entry);
    // An entry that cannot be read is passed over like one that does not qualify; it does not fail
    // the whole run.
    if (!entry || !upkeep::EntryQualifiesForUpdates(*dirvault, *entry)) continue;
    if (!file.Write(FormatUpdateText(*dirvault, change.entry, OldName(*dirvault, change)))) return err::kFailure;
  }
  // Closed explicitly because the destructor would discard the result, and a failed close must
  // reach the caller as a failure.
  return file.Close() ? err::kOk : err::kFailure;
}

}  // namespace po
