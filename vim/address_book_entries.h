#pragma once
// Reading the entries of an address book: an enumeration into the
// application's attribute descriptors, and a search by name.

#include <cstdint>

#include "vim/address_book.h"
#include "vim/vim.h"
#include "vim/vim_status.h"

namespace po::vim {

// Delivers up to *entry_count entries (set to the number delivered) of the
// book's entities `entity_selector` (26 users, 38 mailing lists, 58 or 101
// any; 93 none), from *position (0: from an end of the book; else the id
// of an entry, moved on by the skip count). *position and the book's
// cached position become the last delivered entry's id; *more tells
// whether an entry remains.
VimStatus EnumerateAddressBookEntries(std::uint32_t* position, std::int32_t skip_count,
                                      std::uint16_t descriptor_count, const VimAttrDesc* descriptors,
                                      std::uint16_t* entry_count, std::uint32_t entity_selector, std::uint16_t* more,
                                      AddressBookHandle& book);

inline constexpr std::uint32_t kExactMatch = '$';
inline constexpr std::uint32_t kPrefixMatch = 'C';

// Finds the book's entry whose name (items 53, 73) or, in the directory,
// linked address (item 261) is `value`, exactly or as a prefix
// (`match_kind`), after the entry of *start when it names one. *start is
// the found entry's reference (else cleared), and so is *result when
// given; 19 when nothing matches.
VimStatus MatchAddressBookEntry(std::uint32_t item, const char* value, std::uint32_t match_kind, VimRef* start,
                                VimRef* result, AddressBookHandle& book);

}  // namespace po::vim
