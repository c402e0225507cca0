// The flat calls on engine objects: the factory by type code and the
// forwarders to the objects' virtual operations.

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/lists/bboard.h"
#include "engine/directory/directory.h"
#include "engine/flat/flat_api.h"
#include "engine/flat/message_objects.h"
#include "engine/lists/inbox.h"
#include "engine/lists/participant.h"
#include "engine/lists/roster.h"
#include "engine/session/security.h"
#include "engine/base/string.h"

namespace po {
namespace {

// Participants are kept by mailing lists and bulletin boards.
EngineObject* OpenParticipants(EngineObject* parent) {
  // Kinds are tested as bits, so one mask covers the three list kinds, and a Folder of any other
  // kind is refused.
  constexpr ObjectKind kListKinds = kind::kBulletinBoards | kind::kPrivateLists | kind::kPublicLists;
  // A cast from a null parent gives null, so the test below also covers a missing parent.
  auto* list = dynamic_cast<Folder*>(parent);
  if (list == nullptr || (list->kind() & kListKinds) == 0) return nullptr;
  return new (std::nothrow) Participant(list);
}

}  // namespace

// Makes the object for a type code and hands it to the caller, who gives it back through
// CloseObject. `parent` matters for participants and the message layer's types, `path` for
// archives. With nothrow a failed allocation gives null, but whatever a constructor throws still
// reaches the caller.
EngineObject* OpenObject(Session* session, EngineObject* parent, ObjectType type, const char* path) {
  switch (type) {
    case object_type::kDirectory: return new (std::nothrow) Dir(session);
    case object_type::kSecurity: return new (std::nothrow) Security(session);
    case object_type::kInbox: return new (std::nothrow) Inbox(session);
    case object_type::kFolders: return new (std::nothrow) Folder(session);
    case object_type::kBulletinBoards: return new (std::nothrow) BBoard(session);
    case object_type::kPrivateLists: return new (std::nothrow) Roster(session);
    case object_type::kPublicLists: return new (std::nothrow) PubRoster(session);
    case object_type::kParticipants: return OpenParticipants(parent);
    case object_type::kMessages:
    case object_type::kItems:
    case object_type::kContentStreams:
    case object_type::kAttachedMessages:
    case object_type::kForward:
    case object_type::kReply:
    case object_type::kRecipients:
    case object_type::kAuthor:
    case object_type::kAddressList: return OpenMessageObject(session, parent, type);
    // Opening by type code may create the archive file; OpenExistingArchive takes the same route
    // with the flag off.
    case object_type::kArchive: return OpenArchiveObject(session, path, true);
    default: break;
  }
  return nullptr;  // an unknown code gives none
}

EngineObject* OpenExistingArchive(Session* session, const char* path) {
  return OpenArchiveObject(session, path, false);
}

int CloseObject(EngineObject* object) {
  // Deleted even when giving back ends in a fatal error.
  const std::unique_ptr<EngineObject> closed(object);
  // The object must still be alive here, since the release works on it; `closed` deletes it as the
  // function returns or unwinds.
  ReleaseMessageObject(object);
  return 0;
}

// Not an exact inverse of OpenObject: an archive and a board's messages both report kMessages, and
// an address list reports kRecipients. The switch compares the whole kind, so a kind without a
// case gives 0, as a null object does.
ObjectType GetObjectType(EngineObject* object) {
  if (object == nullptr) return 0;
  switch (object->kind()) {
    case kind::kArchive:
    case kind::kMessages:
    case kind::kBoardMessages: return object_type::kMessages;
    case kind::kDirectory: return object_type::kDirectory;
    case kind::kAddressList: return object_type::kRecipients;
    case kind::kItems: return object_type::kItems;
    case kind::kContentStreams: return object_type::kContentStreams;
    case kind::kFolders: return object_type::kFolders;
    case kind::kInbox: return object_type::kInbox;
    case kind::kBulletinBoards: return object_type::kBulletinBoards;
    case kind::kPrivateLists: return object_type::kPrivateLists;
    case kind::kPublicLists: return object_type::kPublicLists;
    case kind::kParticipants: return object_type::kParticipants;
    case kind::kAttachedMessages: return object_type::kAttachedMessages;
    default: return 0;
  }
}

int RefreshObject(EngineObject* object) { return object != nullptr ? object->Refresh(false) : 0; }
int ReloadObject(EngineObject* object) { return object != nullptr ? object->Refresh(true) : 0; }

// A null object is a failure here because the result is an error code; the calls below give 0,
// which PositionAtIndex also reads as no entry.
EngineError DeleteEntry(EngineObject* object) { return object != nullptr ? object->Delete() : err::kFailure; }
std::uint32_t FirstEntry(EngineObject* object) { return object != nullptr ? object->First() : 0; }
std::uint32_t LastEntry(EngineObject* object) { return object != nullptr ? object->Last() : 0; }
std::uint32_t NextEntry(EngineObject* object) { return object != nullptr ? object->Next() : 0; }
std::uint32_t PreviousEntry(EngineObject* object) { return object != nullptr ? object->Previous() : 0; }
std::uint32_t CurrentEntry(EngineObject* object) { return object != nullptr ? object->Current() : 0; }
std::uint32_t CountEntries(EngineObject* object) { return object != nullptr ? object->Count() : 0; }

// The key goes on untyped, so its layout must be what the object expects for `code`: Folder, for
// instance, reads a zero-terminated title for its title code.
std::uint32_t FindEntry(EngineObject* object, AttributeCode code, const void* key, int mode) {
  return object != nullptr ? object->Find(code, key, mode) : 0;
}

std::uint32_t SetObjectTag(EngineObject* object, std::uint32_t tag) {
  return object != nullptr ? object->SetTag(tag) : 0;
}

std::uint32_t GetMaxCount(EngineObject* object) { return object != nullptr ? object->MaxCount() : 0; }

int IsValidEntry(EngineObject* object, std::uint32_t id) {
  return object != nullptr ? object->IsValidId(id) : 0;
}

// Moves the cursor to about entry `n`, counted from 0, and answers the id it ends on. The
// directory turns `n` into a name key, while other objects step from the nearer end. An `n` past
// the end stays on the last entry.
std::uint32_t PositionAtIndex(EngineObject* object, std::uint32_t n) {
  if (object == nullptr) return 0;
  std::uint32_t count = object->Count();
  // An empty list counts as 1, which keeps the division below from dividing by zero and `count -
  // 1` from wrapping.
  if (count == 0) count = 1;
  if (object->kind() == kind::kDirectory) {
    // The directory is positioned by name: the index picks a two-letter
    // key spread over the alphabet, found with a nearest search.
    std::uint64_t e = static_cast<std::uint64_t>(n) * 731 / count;
    e = std::clamp<std::uint64_t>(e, 1, 730);
    char key[3] = {0, 0, 0};
    // The two ends have keys of their own: 1 leaves the key without letters, and 730 gives a byte
    // above the letters.
    if (e == 730) {
      key[0] = 0x7F;
    } else if (e > 1) {
      // Values 2 to 729 make 728 keys, 26 first characters by 28 second ones. With 100 entries and
      // `n` 10, 7310 / 100 gives 73; 71 / 28 is 2, remainder 15, so the key is "CP".
      key[0] = static_cast<char>('A' + (e - 2) / 28);
      key[1] = static_cast<char>('A' + (e - 2) % 28);
    }
    return object->Find(MakeAttribute(kAttrText, 3), key, find_mode::kNearest);
  }
  // Of 10 entries, index 3 takes three steps on from the first; index 7 takes two steps back from
  // the last, which is index 9.
  if (n <= count / 2) {
    std::uint32_t id = object->First();
    // A step that gives 0 ends the walk, so a list shorter than its count does not repeat failing
    // calls.
    for (std::uint32_t i = 0; i < n && id != 0; ++i) id = object->Next();
    return object->Current();
  }
  object->Last();
  for (std::uint32_t index = count - 1; index > n; --index) {
    if (object->Previous() == 0) break;
  }
  return object->Current();
}

// With no source the container is asked for a new entry. An empty name is passed as no name,
// whereas AddFromObject turns an empty name into an empty String.
EngineError AddNamedEntry(EngineObject* container, const char* name) {
  if (container == nullptr) return err::kFailure;
  if (name == nullptr || *name == 0) return container->Add(nullptr, 0, nullptr);
  String text(name);
  return container->Add(nullptr, 0, &text);
}

// A null source is passed on, so the destination's Add decides what it means; Folder::Add then
// creates a record.
EngineError AddFromObject(EngineObject* destination, EngineObject* source, std::uint32_t value, const char* name) {
  if (destination == nullptr) return err::kFailure;
  if (name == nullptr) return destination->Add(source, value, nullptr);
  String text(name);
  return destination->Add(source, value, &text);
}

EngineError MoveMessage(EngineObject* destination, EngineObject* source, std::uint32_t value, const char* name) {
  if (destination == nullptr || source == nullptr) return err::kFailure;
  // Between these lists the caller's `value` gives way to -1, and Delete is not called here
  // because the message layer does the whole move.
  if (destination->kind() == kind::kMessages &&
      (source->kind() == kind::kMessages || source->kind() == kind::kBoardMessages)) {
    // The message layer moves the message itself when told -1 (a board's
    // message only where the session may delete it).
    return AddFromObject(destination, source, 0xFFFFFFFFu, name);
  }
  EngineError added = AddFromObject(destination, source, value, name);
  // The source is deleted only after the add has succeeded, so a refused add leaves the message
  // where it was. If Delete then fails, its error is returned although the destination already has
  // its entry.
  if (added != err::kOk) return added;
  return source->Delete();
}

EngineError SendMessage(EngineObject* message) {
  // One of the two bits in the mask is enough.
  if (message == nullptr || (message->kind() & 0x2004) == 0) return err::kFailure;
  return SendMessageObject(message);
}

EngineError SaveDraft(EngineObject* message, int) {
  if (message == nullptr) return err::kFailure;
  return SaveDraftObject(message);
}

EngineError CreateDirectoryEntry(EngineObject* directory, const char* name, char location, const char* comment,
                                 const char* address, const char* password) {
  // The kind has to be tested before the static_cast to Dir below, which checks nothing itself.
  if (directory == nullptr || directory->kind() != kind::kDirectory) return err::kFailure;
  // A string_view may not be built from a null pointer, so missing texts become empty ones. The
  // views point into the caller's strings.
  auto text = [](const char* p) { return p != nullptr ? std::string_view(p) : std::string_view(); };
  return static_cast<Dir*>(directory)->Upkeep().AddEntryByName(text(name), location, text(comment), text(address),
                                                               text(password));
}

EngineObject* OpenAddressList(EngineObject* message, std::uint32_t selector) {
  return OpenAddressListObject(message, selector);
}

Criteria* CreateCriteria(std::uint32_t value) { return new (std::nothrow) Criteria(value); }

int GetObjectStatus(EngineObject*) { return 0; }

// The caller must supply the buffer: an answer placed anywhere else is released and reported as
// kForeignBuffer. A null answer gives the same code, so that code also covers an attribute that
// could not be had.
EngineError GetAttribute(EngineObject* object, AttributeCode code, void* buffer, std::size_t size) {
  if (object == nullptr) return err::kFailure;
  // Content codes bypass the virtual call. The flag picks the set for reading, which differs from
  // the one for writing: 3 and 8 are in both, 9 only here, 2 only in SetAttribute.
  if (object->kind() == kind::kItems && IsItemContentCode(code, false)) return GetItemContent(object, code, buffer, size);
  void* answer = object->GetAttribute(code, buffer, size);
  if (answer != nullptr && answer == buffer) return err::kOk;
  // An answer in an engine-made buffer is not the caller's: release it.
  if (answer != nullptr) EngineRelease(answer);
  return err::kForeignBuffer;
}

EngineError SetAttribute(EngineObject* object, AttributeCode code, const void* value) {
  if (object == nullptr) return err::kFailure;
  if (object->kind() == kind::kItems && IsItemContentCode(code, true)) return SetItemContent(object, code, value);
  return object->SetAttribute(code, value);
}

}  // namespace po
