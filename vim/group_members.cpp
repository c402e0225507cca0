/*
 * Lists, adds and removes the participants of one mailing list for VIM callers. The three calls
 * refuse the directory book, open the list and its participants object, and let the owning handles
 * release both on return. Enumeration drives a ListWalk over that object and, entry by entry,
 * hands each descriptor to a writer that reads whichever entry the object stands on. That current
 * entry is the shared state here, so it must be set before anything is read. Adding and removing
 * work alike: a find selects the entry and the next call acts on it.
 */
#include "vim/group_members.h"

#include <cstring>
#include <string>

#include "engine/directory/directory_name.h"
#include "vim/engine_wrappers.h"
#include "vim/entry_position.h"
#include "vim/list_walk.h"
#include "vim/message_reference.h"
#include "vim/name_at_post_office.h"

namespace po::vim {
namespace {

constexpr AttributeCode kSortName = MakeAttribute(kAttrText, 3);
// An attribute of the engine's entries, not to be mixed up with item::kComment, the selector a VIM
// caller passes; the unqualified name means this one.
constexpr AttributeCode kComment = MakeAttribute(kAttrText, 4);
constexpr AttributeCode kNameFirstFirst = MakeAttribute(kAttrText, 38);
constexpr AttributeCode kUserNumber = MakeAttribute(kAttrLong, 9);

namespace item {
inline constexpr std::uint32_t kAddress = 1;
inline constexpr std::uint32_t kComment = 14;
inline constexpr std::uint32_t kName = 53;
inline constexpr std::uint32_t kReference = 76;
inline constexpr std::uint32_t kPosition = 268;
inline constexpr std::uint32_t kCount = 269;
}  // namespace item

VimStatus Status(std::uint16_t code) { return MakeVimStatus(code); }

// A list's participants, with the list they were opened under (destroyed
// last).
struct OpenParticipants {
  OwnedObject list;
  OwnedObject participants;
};

// Fills `out` in two steps: when the second fails, the list already opened stays in `out` and is
// released with the caller's local.
VimStatus OpenParticipantsOf(const VimRef& reference, const char* name, const AddressBookHandle& book,
                             OpenParticipants* out) {
  VimStatus found = OpenEntryByRef(reference, name, &out->list, book);
  if (found != 0) return found;
  out->participants.reset(OpenObject(book.engine_session(), out->list.get(), object_type::kParticipants));
  if (out->participants == nullptr) return Status(status::kOutOfMemory);
  return Status(status::kSuccess);
}

// The participant's name with the first name first: its directory entry's
// when the directory holds one of its user number, else the name the list
// stored for it. A participant whose entry is gone is exactly what an
// audit of the lists looks for, so it must still have a name.
VimStatus ParticipantName(EngineObject* participants, std::string* name) {
  // Any failure of this read leads to the stored name and its status is dropped; the caller sees
  // an error only when the sort name cannot be read either.
  if (ReadTextAttribute(participants, kNameFirstFirst, name) == 0) return Status(status::kSuccess);
  std::string last_first;
  VimStatus read = ReadTextAttribute(participants, kSortName, &last_first);
  if (read != 0) return read;
  *name = StoredName(NormalizeNameInput(last_first)).FirstLast();
  return Status(status::kSuccess);
}

VimStatus WriteMemberName(void* element, std::uint32_t size, EngineObject* participants,
                          const AddressBookHandle& book) {
  if (size < sizeof(VimAddress)) return Status(status::kBufferTooSmall);
  std::string name;
  VimStatus read = ParticipantName(participants, &name);
  if (read != 0) return read;
  // Starts zero-filled, and each strncpy below stops one byte short of its field, so both texts
  // end in a zero even when a long name is cut.
  VimAddress member{};
  member.kind = static_cast<std::int32_t>(kAddressKind);
  const char* type = AddressTypeName(book.book_type());
  std::strncpy(member.type, type != nullptr ? type : "", sizeof member.type - 1);
  std::strncpy(member.address, name.c_str(), sizeof member.address - 1);
  std::memcpy(element, &member, sizeof member);
  return Status(status::kSuccess);
}

// Items 76, 1 and 14 come from the participant's directory entry, found by
// its user number (1 when the directory has none).
VimStatus WriteFromDirectoryEntry(const VimAttrDesc& descriptor, void* element, EngineObject* participants,
                                  Session* session) {
  std::uint32_t number = 0;
  if (GetAttribute(participants, kUserNumber, &number, sizeof number) != err::kOk) return Status(status::kFailure);
  OwnedObject directory(OpenObject(session, nullptr, object_type::kDirectory));
  if (directory == nullptr) return Status(status::kOutOfMemory);
  const std::uint32_t id = FindEntry(directory.get(), kUserNumber, &number, find_mode::kExact);
  // A participant whose directory entry is gone fails here, which ends the whole enumeration; item
  // 53, by contrast, falls back on the stored name.
  if (id == 0) return Status(status::kFailure);
  switch (descriptor.selector) {
    case item::kReference: return WriteReferenceElement(element, descriptor.size, id);
    case item::kAddress: {
      // Elements under 4 + 1024 = 1028 bytes are refused before the address is put together.
      if (descriptor.size < sizeof(std::uint32_t) + 1024) return Status(status::kBufferTooSmall);
      return WriteAddressElement(element, descriptor.size, directory.get(), session);
    }
    // Item 14: FillMemberElement sends nothing here but 76, 1 and 14.
    default: {
      std::string comment;
      VimStatus read = ReadTextAttribute(directory.get(), kComment, &comment);
      if (read != 0) return read;
      return WriteTextElement(element, descriptor.size, comment);
    }
  }
}

struct MemberElement {
  EngineObject* participants;
  const AddressBookHandle* book;
  std::uint32_t position;  // 0-based
  std::uint32_t count;
};

// `member.participants` must already stand on the entry wanted. Descriptors are checked only while
// an entry is being filled, so an empty list succeeds whatever they hold.
VimStatus FillMemberElement(const VimAttrDesc& descriptor, std::uint32_t n, const MemberElement& member) {
  if (HighWord(descriptor.selector) != 0) return Status(status::kUnknownSelector);
  if (descriptor.buffer == nullptr) return Status(status::kBadArgument);
  void* element = ElementOf(descriptor, n);
  switch (descriptor.selector) {
    case item::kCount: return WriteLongElement(element, descriptor.size, member.count);
    case item::kPosition: return WriteLongElement(element, descriptor.size, member.position);
    case item::kReference:
    case item::kAddress:
    case item::kComment:
      return WriteFromDirectoryEntry(descriptor, element, member.participants, member.book->engine_session());
    case item::kName: return WriteMemberName(element, descriptor.size, member.participants, *member.book);
    default: return Status(status::kUnknownSelector);
  }
}

}  // namespace

VimStatus EnumerateGroupMembers(const VimRef& list, const char* name, std::uint32_t* position,
                                std::int32_t skip_count, std::uint16_t descriptor_count,
                                const VimAttrDesc* descriptors, std::uint16_t* entry_count, std::uint16_t* more,
                                const AddressBookHandle& book) {
  if (book.is_directory()) return Status(status::kBadArgument);
  // The limit is saved before the same variable becomes the result. From here on an error return
  // leaves *entry_count at the entries filled completely and *more at 0.
  const std::uint16_t wanted = *entry_count;
  *entry_count = 0;
  *more = 0;
  OpenParticipants opened;
  // This variable does not hide the namespace `status`: a name before :: is looked up only among
  // namespaces and types.
  VimStatus status = OpenParticipantsOf(list, name, book, &opened);
  if (status != 0) return status;
  EngineObject* participants = opened.participants.get();
  ListWalk walk(participants, skip_count);
  status = walk.Begin(*position);
  if (status != 0) return status;

  std::uint32_t running = walk.running_position();
  for (std::uint16_t n = 0; walk.current() != 0 && n < wanted; ++n) {
    const std::uint32_t id = walk.current();
    for (std::uint16_t d = 0; d < descriptor_count; ++d) {
      // `running` is the 1-based place of this call's first entry, with 0 for not known. The
      // descriptors are the same for each entry, so the estimate is made at most once, while n is
      // 0.
      if (descriptors[d].selector == item::kPosition && running == 0) {
        running = EstimateEntryPosition(id, participants) + 1;
      }
      // With an estimate of 4, `running` is 5: going forward the entries get 4, 5, 6, going
      // backward 4, 3, 2. If `running` is still 0 the subtraction wraps around, but then no
      // descriptor so far has asked for the position.
      const std::uint32_t at = walk.forward() ? running - 1 + n : running - 1 - n;
      // Repeated for each descriptor, because the estimate or an earlier writer may have moved the
      // object off this entry.
      PositionOnId(participants, id);
      status = FillMemberElement(descriptors[d], n, {participants, &book, at, walk.count()});
      if (status != 0) return status;
    }
    // Back on the delivered entry before the walk steps on, also when there are no descriptors.
    PositionOnId(participants, id);
    *position = id;
    ++*entry_count;
    walk.Advance();
  }
  *more = walk.current() != 0 ? 1 : 0;
  return Status(status::kSuccess);
}

VimStatus AddGroupMember(const VimRef& list, const char* name, const VimAddress& member,
                         const AddressBookHandle& book) {
  if (book.is_directory()) return Status(status::kBadArgument);
  OpenParticipants opened;
  VimStatus status = OpenParticipantsOf(list, name, book, &opened);
  if (status != 0) return status;
  OwnedObject directory(OpenObject(book.engine_session(), nullptr, object_type::kDirectory));
  if (directory == nullptr) return Status(status::kOutOfMemory);
  if (FindEntryTranslated(directory.get(), kSortName, member.address, find_mode::kExact) == 0) {
    return Status(status::kNameNotFound);
  }
  // The id found is not passed on: the entry added is the one the find above left the directory
  // on, so nothing may move the directory in between.
  if (AddFromObjectTranslated(opened.participants.get(), directory.get(), 0, nullptr) != err::kOk) {
    return Status(status::kFailure);
  }
  return Status(status::kSuccess);
}

VimStatus RemoveGroupMember(const VimRef& list, const char* name, const VimAddress& member,
                            const AddressBookHandle& book) {
  if (book.is_directory()) return Status(status::kBadArgument);
  OpenParticipants opened;
  VimStatus status = OpenParticipantsOf(list, name, book, &opened);
  if (status != 0) return status;
  // DeleteEntry is given no id, so this find decides what is deleted; without a match the function
  // must return before reaching it.
  if (FindEntryTranslated(opened.participants.get(), kSortName, member.address, find_mode::kExact) == 0) {
    return Status(status::kFailure);
  }
  return Status(DeleteEntry(opened.participants.get()) == err::kOk ? status::kSuccess : status::kFailure);
}

}  // namespace po::vim
