#pragma once
// Addresses of remote directory entries: how an address text is resolved
// into a link to another entry (an alias, or a name reached through a hub
// post office) and how the location record is written. Used by the upkeep
// and by the clean-up at the end of a post-office log-in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/dbp.h"
#include "engine/directory/directory_entry.h"

namespace po {

class PageTable;

namespace upkeep {

// An entry linked to another: an alias, or a name reached through a hub.
inline constexpr std::uint16_t kLinkKinds = entry_flag::kAlias | entry_flag::kViaHub;
// EntryFlags kept by the address changes.
inline constexpr std::uint16_t kKeptByPlainAddress = 0xBF83;
inline constexpr std::uint16_t kKeptByLink = 0xFF83;
inline constexpr std::uint16_t kKeptByUnlinking = 0x3F87;

struct LinkTarget {
  DBP target = 0;
  // The address text beside the link: what follows the leading name.
  std::string rest;
};

// Resolves an address text for the entry `self`: the whole text as a name,
// else its leading name (the part in leading double quotes, or up to the
// first blank) with the rest as the address beside the link. An entry that
// is `self`, or whose links lead back to `self`, is no link.
std::optional<LinkTarget> ResolveLink(PageTable& dirvault, DBP self, std::string_view text);
// True when following the links from `from` reaches `self`.
bool LinksReach(PageTable& dirvault, DBP from, DBP self);
// A post office's address is a path when it has a ':' with no blank before.
bool IsPathAddress(std::string_view text);
// `name`, in double quotes when it holds a blank.
std::string QuotedWhenBlank(std::string_view name);
// `name` alone, or `name` (quoted when it holds a blank), a blank and `text`.
std::string NameWithAddress(std::string_view name, std::string_view text);

// Inside an update of dirvault. Stores `text` (when not empty), writes the
// flags (an entry reached through a hub loses its log-in date and time),
// and gives the entry a location record when it needs one for a text or a
// link; the record gets the text and the linked user number.
void WriteLocation(PageTable& dirvault, DBP entry, std::uint16_t flags, std::string_view text,
                   std::int32_t linked);
// Inside an update: links the entry to `target` (a post office makes it
// reached through that hub, any other entry an alias) with `rest` as its
// address text, and marks the target as linked to. Nothing happens when the
// target's links reach the entry.
void LinkEntry(PageTable& dirvault, DBP entry, DBP target, std::string_view rest);

}  // namespace upkeep
}  // namespace po
