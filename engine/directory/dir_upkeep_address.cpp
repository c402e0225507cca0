/*
 * Turns an address text into a link between directory entries and records it. ResolveLink finds
 * the target by name and refuses one whose links lead back to the entry; LinkEntry repeats that
 * test, works out the new flags, has WriteLocation store them with the text, then marks the
 * target. Both write several records of dirvault in turn, so they belong inside one update. The
 * text helpers for splitting, testing and quoting touch no storage.
 */
#include "engine/directory/dir_upkeep_address.h"

#include <array>

#include "engine/storage/allocator.h"
#include "engine/storage/checked_record.h"
#include "engine/directory/dir_upkeep_chain.h"
#include "engine/directory/directory_entry.h"
#include "engine/directory/directory_lookup.h"
#include "engine/directory/location_record.h"
#include "engine/directory/name_index.h"
#include "engine/files/page_table.h"
#include "engine/storage/page_table_store.h"
#include "engine/session/session.h"

namespace po::upkeep {
namespace {

DBP LookupText(PageTable& dirvault, std::string_view text) {
  if (text.empty() || text.size() >= kNameKeyLimit) return 0;
  return LookupName(dirvault, StoredName(NormalizeNameInput(text)));
}

std::string_view SkipBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The leading name of an address text and what follows it.
struct Leading {
  std::string_view name;
  std::string_view rest;
};

// `"Main Office" Room 4` gives `Main Office` and `Room 4`. Without a closing quote the split falls
// to the first blank and the quote stays in the name. A leading blank gives an empty name, which
// LookupText answers with 0.
Leading SplitLeadingName(std::string_view text) {
  if (!text.empty() && text.front() == '"') {
    const std::size_t close = text.find('"', 1);
    if (close != std::string_view::npos) return {text.substr(1, close - 1), SkipBlanks(text.substr(close + 1))};
  }
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {text, {}};
  return {text.substr(0, blank), SkipBlanks(text.substr(blank + 1))};
}

}  // namespace

bool LinksReach(PageTable& dirvault, DBP from, DBP self) {
  std::uint32_t bound = EntryWalkLimit(dirvault);
  // Tests `from` itself first, so an entry reaches itself. The bound ends the walk on a loop that
  // does not contain `self`; the answer is then false.
  for (DBP at = from; at != 0 && bound > 0; at = GetLinkedEntry(dirvault, at), --bound) {
    if (at == self) return true;
  }
  return false;
}

std::optional<LinkTarget> ResolveLink(PageTable& dirvault, DBP self, std::string_view text) {
  LinkTarget link;
  link.target = LookupText(dirvault, text);
  if (link.target == 0) {
    const Leading leading = SplitLeadingName(text);
    link.target = LookupText(dirvault, leading.name);
    link.rest = std::string(leading.rest);
  }
  // A refused whole-text match ends here too: the leading name is tried only when the whole text
  // names no entry.
  if (link.target == 0 || LinksReach(dirvault, link.target, self)) return std::nullopt;
  return link;
}

bool IsPathAddress(std::string_view text) {
  const std::size_t colon = text.find(':');
  // `C:\MAIL` is a path; `Room 4: left` is not, as a blank comes before the colon.
  return colon != std::string_view::npos && text.substr(0, colon).find(' ') == std::string_view::npos;
}

std::string QuotedWhenBlank(std::string_view name) {
  if (name.find(' ') == std::string_view::npos) return std::string(name);
  return '"' + std::string(name) + '"';
}

std::string NameWithAddress(std::string_view name, std::string_view text) {
  if (text.empty()) return std::string(name);
  return QuotedWhenBlank(name) + ' ' + std::string(text);
}

void WriteLocation(PageTable& dirvault, DBP entry, std::uint16_t flags, std::string_view text,
                   std::int32_t linked) {
  PageTableStore store(dirvault);
  // The copy supplies the ending zero that a view need not have. `Room 4` takes 7 bytes, and
  // address_length counts that zero as well.
  const std::string stored_text(text);
  const DBP text_dbp =
      text.empty() ? 0 : StoreBytes(static_cast<std::uint32_t>(stored_text.size() + 1), stored_text.c_str(), store);
  DirectoryEntry record = LoadEntry(dirvault, entry);
  record.flags = flags;
  if ((flags & entry_flag::kViaHub) != 0) {
    record.login_date = DateStamp();
    record.login_time = TimeStamp();
  }
  std::optional<LocationRecord> location = ReadLocation(dirvault, record);
  if (!location) {
    // With no record, text or link there is nothing to point at, so just the entry is stored. An
    // existing record stays and has its fields zeroed instead.
    if (text.empty() && linked == 0) {
      StoreEntry(dirvault, entry, record);
      return;
    }
    record.location = AllocateZeroed(LocationRecord::kSize, 0, store);
    location = LocationRecord();
  }
  StoreEntry(dirvault, entry, record);
  location->address_length = text.empty() ? 0 : static_cast<std::uint16_t>(text.size() + 1);
  location->address = text_dbp;
  location->linked_number = linked;
  std::array<std::uint8_t, LocationRecord::kSize> bytes;
  location->Encode(bytes.data());
  if (!WriteRecord(dirvault, record.location, bytes.size(), bytes.data())) {
    Session::Fail(dirvault.session(), err::kBadRecordId);
  }
}

void LinkEntry(PageTable& dirvault, DBP entry, DBP target, std::string_view rest) {
  if (LinksReach(dirvault, target, entry)) return;
  const DirectoryEntry record = LoadEntry(dirvault, entry);
  DirectoryEntry linked = LoadEntry(dirvault, target);
  const std::uint16_t kind = linked.IsPostOffice() ? entry_flag::kViaHub : entry_flag::kAlias;
  const auto flags = static_cast<std::uint16_t>((record.flags & kKeptByLink) | entry_flag::kHasLocation | kind);
  WriteLocation(dirvault, entry, flags, rest, linked.user_number);
  // Loaded again so that the mark is added to the target as it now stands, not to the copy read
  // before WriteLocation.
  linked = LoadEntry(dirvault, target);
  linked.flags |= entry_flag::kLinkedTo;
  StoreEntry(dirvault, target, linked);
}

}  // namespace po::upkeep
