/*
 * Reads entries out of a book's list in two ways: a walk that copies chosen attributes of
 * successive entries into the application's descriptors, and a search that returns one entry's
 * reference. Both open the list anew and hold it only for the call, so a record id is what carries
 * a place from one call to the next. While the walk fills an entry, the list's current record must
 * be that entry, because the attribute reads go to the current record and not to the id in
 * EntryElement.
 */
#include "vim/address_book_entries.h"

#include <string>

#include "vim/engine_wrappers.h"
#include "vim/entry_position.h"
#include "vim/list_walk.h"
#include "vim/message_reference.h"

namespace po::vim {
namespace {

constexpr AttributeCode kSortName = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kComment = MakeAttribute(kAttrText, 4);
constexpr AttributeCode kLinkedAddress = MakeAttribute(kAttrText, 6);
// Used for the name elements of the directory; the mailing-list books and the searches by name use
// kSortName.
constexpr AttributeCode kNameFirstFirst = MakeAttribute(kAttrText, 38);

namespace item {
inline constexpr std::uint32_t kAddress = 1;
// Shares its name with the attribute code above: item::kComment is the selector an application
// passes, kComment the attribute read for it. The two kLinkedAddress constants pair up the same
// way.
inline constexpr std::uint32_t kComment = 14;
inline constexpr std::uint32_t kName = 53;
inline constexpr std::uint32_t kName2 = 73;
inline constexpr std::uint32_t kReference = 76;
inline constexpr std::uint32_t kEntityType = 98;
inline constexpr std::uint32_t kLinkedAddress = 261;
inline constexpr std::uint32_t kPosition = 268;
inline constexpr std::uint32_t kCount = 269;
}  // namespace item

namespace selector {
inline constexpr std::uint32_t kUsers = 26;
inline constexpr std::uint32_t kLists = 38;
inline constexpr std::uint32_t kAll = 58;
inline constexpr std::uint32_t kNone = 93;
inline constexpr std::uint32_t kAny = 101;
}  // namespace selector

VimStatus Status(std::uint16_t code) { return MakeVimStatus(code); }

// 0 when the book serves the selector, 25 for an unknown one, and -1 when
// the enumeration delivers nothing.
int ServedSelector(std::uint32_t entity_selector, const AddressBookHandle& book) {
  if (HighWord(entity_selector) != 0) return status::kUnsupportedType;
  switch (entity_selector) {
    // A book holds one sort of entry, so asking a mailing-list book for users gives -1, which the
    // enumeration turns into an empty success and not an error.
    case selector::kUsers: return book.is_directory() ? 0 : -1;
    case selector::kLists: return book.is_directory() ? -1 : 0;
    case selector::kNone: return -1;
    case selector::kAll:
    case selector::kAny: return 0;
    default: return status::kUnsupportedType;
  }
}

struct EntryElement {
  // Borrowed from the enumeration, whose OwnedObject must outlive this struct.
  EngineObject* list;
  Session* session;
  bool directory;
  std::uint32_t id;
  std::uint32_t position;  // 0-based
  std::uint32_t count;
};

VimStatus WriteListText(void* element, std::uint32_t size, const EntryElement& entry, AttributeCode code) {
  // Mailing lists answer with an empty text, not an error, so the same set of descriptors works
  // for either kind of book.
  if (!entry.directory) return WriteTextElement(element, size, "");
  std::string text;
  VimStatus read = ReadTextAttribute(entry.list, code, &text);
  if (read != 0) return read;
  return WriteTextElement(element, size, text);
}

VimStatus FillElement(const VimAttrDesc& descriptor, std::uint32_t n, const EntryElement& entry) {
  if (HighWord(descriptor.selector) != 0) return Status(status::kUnknownSelector);
  if (descriptor.buffer == nullptr) return Status(status::kBadArgument);
  void* element = ElementOf(descriptor, n);
  switch (descriptor.selector) {
    case item::kName:
    case item::kName2: {
      std::string name;
      VimStatus read = ReadTextAttribute(entry.list, entry.directory ? kNameFirstFirst : kSortName, &name);
      if (read != 0) return read;
      return WriteTextElement(element, descriptor.size, name);
    }
    case item::kAddress: return WriteAddressElement(element, descriptor.size, entry.list, entry.session);
    case item::kComment: return WriteListText(element, descriptor.size, entry, kComment);
    case item::kLinkedAddress: return WriteListText(element, descriptor.size, entry, kLinkedAddress);
    case item::kReference: return WriteReferenceElement(element, descriptor.size, entry.id);
    case item::kEntityType:
      return WriteLongElement(element, descriptor.size, entry.directory ? kUserEntity : kListEntity);
    case item::kPosition: return WriteLongElement(element, descriptor.size, entry.position);
    case item::kCount: return WriteLongElement(element, descriptor.size, entry.count);
    case 32:
    case 43:
    case 50: return Status(status::kNotSupported);
    default: return Status(status::kUnknownSelector);
  }
}

// The 0-based position of the walk's n-th delivered entry.
std::uint32_t DeliveredPosition(std::uint32_t running, bool forward, std::uint32_t n) {
  // running is the 1-based place of the first delivered entry and stays fixed while n grows. With
  // running 5, the third entry (n = 2) lies at 4 + 2 = 6 going forward and at 4 - 2 = 2 going
  // backward.
  return forward ? running - 1 + n : running - 1 - n;
}

}  // namespace

VimStatus EnumerateAddressBookEntries(std::uint32_t* position, std::int32_t skip_count,
                                      std::uint16_t descriptor_count, const VimAttrDesc* descriptors,
                                      std::uint16_t* entry_count, std::uint32_t entity_selector, std::uint16_t* more,
                                      AddressBookHandle& book) {
  // The capacity is saved before the resets. Returns ahead of the loop therefore report no entries
  // and nothing more, and leave *position as the caller gave it.
  const std::uint16_t wanted = *entry_count;
  *entry_count = 0;
  *more = 0;
  const int served = ServedSelector(entity_selector, book);
  if (served < 0) return Status(status::kSuccess);
  if (served > 0) return Status(static_cast<std::uint16_t>(served));

  OwnedObject list = book.OpenList();
  if (list == nullptr) return Status(status::kOutOfMemory);
  ListWalk walk(list.get(), skip_count);
  VimStatus begun = walk.Begin(*position);
  if (begun != 0) return begun;

  std::uint32_t running = walk.running_position();
  for (std::uint16_t n = 0; walk.current() != 0 && n < wanted; ++n) {
    // 0 stands for a place not yet known, and the + 1 makes the estimate 1-based like running. It
    // is taken for the first entry only, because running is no longer 0 afterwards.
    if (running == 0) running = EstimateEntryPosition(walk.current(), list.get()) + 1;
    const EntryElement entry{list.get(), book.engine_session(), book.is_directory(), walk.current(),
                             DeliveredPosition(running, walk.forward(), n), walk.count()};
    for (std::uint16_t d = 0; d < descriptor_count; ++d) {
      // The list stays on the entry whatever an element read did.
      PositionOnId(list.get(), entry.id);
      VimStatus filled = FillElement(descriptors[d], n, entry);
      // Returning here leaves *position and *entry_count at the last entry that was filled
      // completely.
      if (filled != 0) return filled;
    }
    // Repeated after the last element, so the list stands on this entry when Advance runs, even
    // with no descriptors at all.
    PositionOnId(list.get(), entry.id);
    *position = entry.id;
    book.set_cached_position(entry.id);
    ++*entry_count;
    walk.Advance();
  }
  *more = walk.current() != 0 ? 1 : 0;
  return Status(status::kSuccess);
}

VimStatus MatchAddressBookEntry(std::uint32_t item, const char* value, std::uint32_t match_kind, VimRef* start,
                                VimRef* result, AddressBookHandle& book) {
  OwnedObject list = book.OpenList();
  if (list == nullptr) return Status(status::kOutOfMemory);
  int mode = match_kind == kPrefixMatch ? find_mode::kPrefix : find_mode::kExact;
  bool searchable = true;
  // An id that cannot be positioned on is not reported: the search then runs without kFromCurrent,
  // as if no start had been given.
  if (start->id != 0 && PositionOnId(list.get(), start->id) != 0) {
    // Nothing follows the last entry, so nothing after it can match.
    searchable = NextEntry(list.get()) != 0;
    // NextEntry has already stepped past the start entry, so repeating the call with the returned
    // *start moves on and does not find the same entry again.
    mode |= find_mode::kFromCurrent;
  }
  *start = VimRef{0, 0};
  // *start is cleared by now, so a refused item leaves no old reference in it. Only a failed
  // OpenList returns earlier and keeps it.
  if (HighWord(item) != 0) return Status(status::kUnknownSelector);
  AttributeCode code = kSortName;
  switch (item) {
    // The parameter called item does not hide the namespace, since a name before :: is looked up
    // only among namespaces, types and templates.
    case item::kName:
    case item::kName2: break;
    case item::kLinkedAddress:
      if (!book.is_directory()) return Status(status::kBadArgument);
      code = kLinkedAddress;
      break;
    default: return Status(status::kUnknownSelector);
  }
  const std::uint32_t found = searchable ? FindEntryTranslated(list.get(), code, value, mode) : 0;
  if (found == 0) return Status(status::kNoMatch);
  start->id = found;
  if (result != nullptr) *result = *start;
  return Status(status::kSuccess);
}

}  // namespace po::vim
