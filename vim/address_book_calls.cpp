// The VIM library's address-book calls: naming, opening and closing the
// books, enumerating and matching their entries, and the members of
// mailing lists. The entry calls that read and change single entries are
// in entry_attribute_calls.cpp.

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "vim/address_book.h"
#include "vim/address_book_entries.h"
#include "vim/call_frame.h"
#include "vim/group_members.h"
#include "vim/library_state.h"
#include "vim/vim.h"

namespace po::vim {
namespace {

VimStatus Status(std::uint16_t code, EngineError engine_code = 0) { return MakeVimStatus(code, engine_code); }

// The cast relies on Accept having matched the handle kind. Null passes through it unchanged, and
// the callers answer that with kInvalidHandle.
VimSession* AsSession(const CallContext& context) {
  return static_cast<VimSession*>(context.Accept(handle_kind::kSession));
}

// Fills element n of each descriptor with what the book list says of
// `book` (1 to 3).
VimStatus FillBookElement(const VimAttrDesc& descriptor, std::uint32_t n, std::uint32_t book,
                          std::uint32_t last_book) {
  if (HighWord(descriptor.selector) != 0) return Status(status::kUnknownSelector);
  if (descriptor.buffer == nullptr) return Status(status::kBadArgument);
  void* element = ElementOf(descriptor, n);
  switch (descriptor.selector) {
    // Position is 0-based and the total is a count: book 1 of 3 writes 0 here and 3 for selector
    // 269.
    case 268: return WriteLongElement(element, descriptor.size, book - 1);
    case 269: return WriteLongElement(element, descriptor.size, last_book);
    case 22:
    case 53: return WriteTextElement(element, descriptor.size, BookName(book));
    case 98:
    case 86:
      // Stricter than WriteLongElement, which takes any size from 4 up: an 8-byte element is
      // refused here but passes for selector 268.
      if (descriptor.size != sizeof(std::uint32_t)) return Status(status::kBadArgument);
      return WriteLongElement(element, descriptor.size, descriptor.selector == 98 ? 11u : 102u);
    default: return Status(status::kUnknownSelector);
  }
}

// Walks the book numbers between 1 and last_book one at a time. The sign of skip_count gives the
// direction, and its size only decides where the walk starts. From position 1 with skip_count 1
// and room for five, a session with three books delivers 2 and 3 and leaves *position at 3 and
// *more at 0; from position 3 with skip_count -1 it delivers 2 and 1.
VimStatus EnumerateBooks(const VimSession& session, std::uint32_t* position, std::int32_t skip_count,
                         std::uint16_t descriptor_count, const VimAttrDesc* descriptors, std::uint16_t* entry_count,
                         std::uint16_t* more) {
  // A post-office log-in has no private mailing lists.
  const std::uint32_t last_book = session.post_office_login() ? 2 : kBookCount;
  const bool forward = skip_count >= 0;
  // Widened before the sign changes, since the lowest 32-bit value has no positive counterpart in
  // 32 bits.
  const std::int64_t distance = forward ? std::int64_t{skip_count} : -std::int64_t{skip_count};
  std::int64_t current = 0;
  if (*position == 0) {
    // Position 0 lies outside both ends, so only a single step inward is accepted: 1 enters at
    // book 1 and -1 at last_book. A skip_count of 0 has no book to stay on and is refused.
    if (distance != 1) return Status(status::kBadArgument);
    current = forward ? 1 : last_book;
  } else {
    if (*position > last_book) return Status(status::kBadArgument);
    // This may land outside the books, which is no error: the loop then delivers nothing and
    // *position keeps its value. A skip_count of 0 delivers the same book again.
    current = std::int64_t{*position} + skip_count;
  }
  // The count is both input and output, so the capacity is saved before counting restarts at 0.
  const std::uint16_t wanted = *entry_count;
  *entry_count = 0;
  auto inside = [&] { return current >= 1 && current <= last_book; };
  for (std::uint16_t n = 0; inside() && n < wanted; ++n) {
    const auto book = static_cast<std::uint32_t>(current);
    for (std::uint16_t d = 0; d < descriptor_count; ++d) {
      VimStatus filled = FillBookElement(descriptors[d], n, book, last_book);
      // Books finished before the failure stay counted and *position names the last of them; the
      // partly filled one is not counted.
      if (filled != 0) return filled;
    }
    *position = book;
    ++*entry_count;
    current += forward ? 1 : -1;
  }
  *more = inside() ? 1 : 0;
  return Status(status::kSuccess);
}

// The subtree and flag arguments name the root, the only level a book has.
bool IsRootSubtree(const VimRef& subtree, std::uint32_t flag) { return subtree.id == 0 && flag == 0; }

// A member's address text, which must end inside its field.
bool MemberAddressEnds(const VimAddress& member) {
  // strnlen stops at the field's size, so a result equal to that size means that no zero was
  // found.
  return strnlen(member.address, sizeof member.address) < sizeof member.address;
}

}  // namespace

AddressBookHandle* AsAddressBook(const CallContext& context) {
  return static_cast<AddressBookHandle*>(context.Accept(handle_kind::kAddressBook));
}

extern "C" {

// The handle is examined before the pointers, so an invalid handle is reported ahead of null
// arguments. The descriptors pointer must be given even when descriptor_count is 0.
VimStatus VIMEnumerateAddressBooks(VimHandle session, uint32_t* position, int32_t skip_count,
                                   uint16_t descriptor_count, VimAttrDesc* descriptors, uint16_t* entry_count,
                                   uint16_t* more) {
  return RunEntry({.handle = session}, [&](const CallContext& context) {
    VimSession* named = AsSession(context);
    if (named == nullptr) return Status(status::kInvalidHandle);
    if (position == nullptr || descriptors == nullptr || entry_count == nullptr || more == nullptr) {
      return Status(status::kBadArgument);
    }
    return EnumerateBooks(*named, position, skip_count, descriptor_count, descriptors, entry_count, more);
  });
}

// Creates only the handle. The engine list is opened by later calls through OpenList, so success
// here does not show that the list itself can be opened.
VimStatus VIMOpenAddressBook(VimHandle session, const char* book_name, VimHandle* book) {
  return RunEntry({.handle = session, .new_handle = book}, [&](const CallContext& context) {
    VimSession* named = AsSession(context);
    if (named == nullptr) return Status(status::kInvalidHandle);
    if (book_name == nullptr || book == nullptr) return Status(status::kBadArgument);
    const ObjectType type = BookTypeOfName(book_name);
    if (type == 0) return Status(status::kNameNotFound);
    // Tested by type, so the "VIM_PRIVATE" keyword and the plain book name are both covered.
    // EnumerateBooks leaves the same book out for such a session by ending at 2.
    if (type == object_type::kPrivateLists && named->post_office_login()) {
      return Status(status::kInvalidHandle, err::kPermissionDenied);
    }
    // The nothrow form turns exhausted memory into a status instead of an exception. The
    // unique_ptr owns the handle until it is moved into Add.
    std::unique_ptr<AddressBookHandle> handle(new (std::nothrow) AddressBookHandle(named, type));
    if (handle == nullptr) return Status(status::kOutOfMemory);
    *book = Handles().Add(std::move(handle), session);
    return Status(status::kSuccess);
  });
}

VimStatus VIMCloseAddressBook(VimHandle book) {
  return RunEntry({.handle = book}, [&](const CallContext& context) {
    // The kind check keeps this call from closing a handle of another kind, such as a session.
    if (AsAddressBook(context) == nullptr) return Status(status::kInvalidHandle);
    Handles().Close(book);
    return Status(status::kSuccess);
  });
}

// The subtree arguments are unnamed and nothing is stored: a book has only its root, so there is
// no other level to select.
VimStatus VIMSetCurrentSubtree(VimHandle handle, VimRef, uint32_t) {
  return RunEntry({.handle = handle}, [](const CallContext&) { return Status(status::kSuccess); });
}

// Answers the root as a zero reference and an empty name. The name is optional, and name_size
// matters only when it is given; *subtree is already written when a size of 0 is refused.
VimStatus VIMGetCurrentSubtree(VimHandle handle, VimRef* subtree, uint16_t name_size, char* name) {
  return RunEntry({.handle = handle}, [&](const CallContext&) {
    if (subtree == nullptr) return Status(status::kBadArgument);
    *subtree = VimRef{0, 0};
    if (name != nullptr) {
      if (name_size < 1) return Status(status::kBufferTooSmall);
      name[0] = 0;
    }
    return Status(status::kSuccess);
  });
}

VimStatus VIMEnumerateAddressBookEntries(VimHandle book, VimRef subtree, uint32_t flag, uint32_t* position,
                                         int32_t skip_count, uint16_t descriptor_count, VimAttrDesc* descriptors,
                                         uint16_t* entry_count, uint32_t entity_selector, uint32_t,
                                         uint16_t* more) {
  return RunEntry({.handle = book}, [&](const CallContext& context) {
    AddressBookHandle* opened = AsAddressBook(context);
    if (opened == nullptr) return Status(status::kInvalidHandle);
    if (position == nullptr || descriptors == nullptr || entry_count == nullptr || more == nullptr) {
      return Status(status::kBadArgument);
    }
    if (!IsRootSubtree(subtree, flag)) return Status(status::kNotSupported);
    return EnumerateAddressBookEntries(position, skip_count, descriptor_count, descriptors, entry_count,
                                       entity_selector, more, *opened);
  });
}

VimStatus VIMMatchAddressBook(VimHandle book, VimRef subtree, uint32_t flag, uint32_t item, const char* value,
                              uint32_t match_kind, VimRef* start, VimRef* result) {
  return RunEntry({.handle = book}, [&](const CallContext& context) {
    AddressBookHandle* opened = AsAddressBook(context);
    if (opened == nullptr) return Status(status::kInvalidHandle);
    // result is left out of this check because it is optional, whereas the match both reads and
    // writes *start.
    if (value == nullptr || start == nullptr) return Status(status::kBadArgument);
    if (!IsRootSubtree(subtree, flag)) return Status(status::kNotSupported);
    // Values other than kPrefixMatch, unknown ones included, become an exact match, so no
    // match_kind is refused.
    const std::uint32_t kind = match_kind == kPrefixMatch ? kPrefixMatch : kExactMatch;
    return MatchAddressBookEntry(item, value, kind, start, result, *opened);
  });
}

VimStatus VIMAddGroupMember(VimHandle book, VimRef list, const char* list_name, const VimAddress* member) {
  return RunEntry({.handle = book}, [&](const CallContext& context) {
    AddressBookHandle* opened = AsAddressBook(context);
    if (opened == nullptr) return Status(status::kInvalidHandle);
    // The null test must come first because MemberAddressEnds reads the member. An address with no
    // zero inside its field is turned away before AddGroupMember gets it.
    if (member == nullptr || !MemberAddressEnds(*member)) return Status(status::kBadArgument);
    return AddGroupMember(list, list_name, *member, *opened);
  });
}

VimStatus VIMRemoveGroupMember(VimHandle book, VimRef list, const char* list_name, const VimAddress* member) {
  return RunEntry({.handle = book}, [&](const CallContext& context) {
    AddressBookHandle* opened = AsAddressBook(context);
    if (opened == nullptr) return Status(status::kInvalidHandle);
    // The same rule as for adding, so RemoveGroupMember also receives only addresses that end
    // inside their field.
    if (member == nullptr || !MemberAddressEnds(*member)) return Status(status::kBadArgument);
    return RemoveGroupMember(list, list_name, *member, *opened);
  });
}

VimStatus VIMEnumerateGroupMembers(VimHandle book, VimRef list, const char* list_name, uint32_t* position,
                                   int32_t skip_count, uint16_t descriptor_count, VimAttrDesc* descriptors,
                                   uint16_t* entry_count, uint16_t* more) {
  return RunEntry({.handle = book}, [&](const CallContext& context) {
    AddressBookHandle* opened = AsAddressBook(context);
    if (opened == nullptr) return Status(status::kInvalidHandle);
    if (position == nullptr || descriptors == nullptr || entry_count == nullptr || more == nullptr) {
      return Status(status::kBadArgument);
    }
    return EnumerateGroupMembers(list, list_name, position, skip_count, descriptor_count, descriptors, entry_count,
                                 more, *opened);
  });
}

// Answers an enumeration that has no entries. The descriptors are unnamed and stay untouched, and
// a position other than 0 is refused, since this call delivers no entry to continue from.
VimStatus VIMEnumerateEntryEmpty(VimHandle book, VimRef, uint32_t, uint32_t* position, uint32_t, uint16_t,
                                 VimAttrDesc*, uint16_t* entry_count, uint16_t* more) {
  return RunEntry({.handle = book}, [&](const CallContext& context) {
    if (AsAddressBook(context) == nullptr) return Status(status::kInvalidHandle);
    if (position == nullptr || entry_count == nullptr || more == nullptr || *position != 0) {
      return Status(status::kBadArgument);
    }
    *entry_count = 0;
    *more = 0;
    return Status(status::kSuccess);
  });
}

// Needs no handle, so the frame is empty, but the call still passes through RunEntry like the
// others.
VimStatus VIMReservedEntryCallA(void) {
  return RunEntry({}, [](const CallContext&) { return Status(status::kNotSupported); });
}

VimStatus VIMReservedEntryCallB(void) {
  return RunEntry({}, [](const CallContext&) { return Status(status::kNotSupported); });
}

}  // extern "C"

}  // namespace po::vim
