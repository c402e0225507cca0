#pragma once
// The participants of a mailing list of a list book, as VIM members.

#include <cstdint>

#include "vim/address_book.h"
#include "vim/vim.h"
#include "vim/vim_status.h"

namespace po::vim {

// The list is named by `list` (a record id) or, with id 0, by `name`.
// Delivers up to *entry_count members (set to the number delivered) from
// *position (0: from an end; else a participant's id moved on by the skip
// count); *position becomes the last delivered participant's id and *more
// tells whether one remains. 5 for the directory book.
VimStatus EnumerateGroupMembers(const VimRef& list, const char* name, std::uint32_t* position,
                                std::int32_t skip_count, std::uint16_t descriptor_count,
                                const VimAttrDesc* descriptors, std::uint16_t* entry_count, std::uint16_t* more,
                                const AddressBookHandle& book);

// Adds the directory entry named exactly as the member's address text to
// the list's participants (15 when the directory has none); removes the
// participant of that name (1 when there is none).
VimStatus AddGroupMember(const VimRef& list, const char* name, const VimAddress& member,
                         const AddressBookHandle& book);
VimStatus RemoveGroupMember(const VimRef& list, const char* name, const VimAddress& member,
                            const AddressBookHandle& book);

}  // namespace po::vim
