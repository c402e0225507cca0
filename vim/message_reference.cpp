/*
 * Turns the ids and titles an application holds into open engine objects. OpenMessageByReference
 * picks the container, opens its message list and checks that the message belongs to it;
 * OpenMessageFromRecord decodes a saved reference into that same call or opens a message file.
 * FolderIdByName leads from a title to the id those references use. The readiness test at the end
 * stands apart and reads the API level through a replaceable function shared by the whole process.
 */
#include "vim/message_reference.h"

#include <cstring>
#include <string>

#include "engine/base/byte_order.h"
#include "vim/engine_wrappers.h"

namespace po::vim {
namespace {

constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);

OwnedObject Open(Session* session, EngineObject* parent, ObjectType type, const char* path = nullptr) {
  return OwnedObject(OpenObject(session, parent, type, path));
}

// The container of a folder id: the inbox for 0, else the folder list on
// that folder.
VimStatus OpenContainer(Session* session, std::uint32_t folder_id, OwnedObject* container) {
  if (folder_id == 0) {
    *container = Open(session, nullptr, object_type::kInbox);
    return container->get() != nullptr ? status::kSuccess : status::kOutOfMemory;
  }
  *container = Open(session, nullptr, object_type::kFolders);
  if (container->get() == nullptr) return status::kOutOfMemory;
  if (PositionOnId(container->get(), folder_id) == 0) return status::kFailure;
  return status::kSuccess;
}

}  // namespace

std::uint32_t PositionOnId(EngineObject* object, std::uint32_t id) {
  // The id is checked before the search, so a refused one never reaches FindEntry.
  if (id == 0 || IsValidEntry(object, id) == 0) return 0;
  FindEntry(object, kRecordIdAttribute, &id, find_mode::kExact);
  return id;
}

std::uint32_t PositionOnMember(EngineObject* list, std::uint32_t id) {
  if (PositionOnId(list, id) == 0) return 0;
  const std::uint32_t count = CountEntries(list);
  std::uint32_t at = FirstEntry(list);
  // The count bounds the walk, so damaged links that form a circle cannot hold it. In a list of 7,
  // 9, 12, id 9 is met after one step, while 30 is never met and gives 0.
  for (std::uint32_t steps = 0; at != 0 && at != id && steps < count; ++steps) at = NextEntry(list);
  return at == id ? PositionOnId(list, id) : 0;
}

VimStatus OpenMessageByReference(Session* session, std::uint32_t folder_id, std::uint32_t message_id,
                                 MessageByReference* out) {
  MessageByReference opened;
  VimStatus result = OpenContainer(session, folder_id, &opened.container);
  if (result != status::kSuccess) return result;
  opened.message = Open(session, opened.container.get(), object_type::kMessages);
  if (opened.message == nullptr) return status::kOutOfMemory;
  // Message id 0 skips the search, which is how a caller opens a folder's list just to file
  // something into it.
  if (message_id != 0 && PositionOnMember(opened.message.get(), message_id) == 0) return status::kBadArgument;
  *out = std::move(opened);
  return status::kSuccess;
}

MessageByReference OpenMessageFromRecord(Session* session, const MessageSource& source) {
  MessageByReference opened;
  if (source.kind == MessageSource::kMessageFile) {
    // The path is kept only up to the area's end, zero or not.
    std::string path(reinterpret_cast<const char*>(source.area.data()),
                     strnlen(reinterpret_cast<const char*>(source.area.data()), source.area.size()));
    // A message file is only read: nothing is made where it went.
    opened.message.reset(OpenExistingArchive(session, path.c_str()));
    // An archive that opens but holds no entry counts as no message. The container stays empty for
    // a message file.
    if (opened.message != nullptr && FirstEntry(opened.message.get()) == 0) opened.message.reset();
  } else if (source.kind == MessageSource::kStoredMessage) {
    // Both ids are little-endian: the bytes 05 00 00 00 02 00 00 00 mean message 5 in folder 2.
    std::uint32_t message_id = LoadLe32(source.area.data());
    std::uint32_t folder_id = LoadLe32(source.area.data() + 4);
    MessageByReference by_reference;
    if (OpenMessageByReference(session, folder_id, message_id, &by_reference) == status::kSuccess) {
      opened = std::move(by_reference);
    }
  }
  return opened;
}

VimStatus FolderIdByName(Session* session, const char* title, std::uint32_t* id, bool create) {
  OwnedObject folders = Open(session, nullptr, object_type::kFolders);
  if (folders == nullptr) return status::kOutOfMemory;
  if (FindEntryTranslated(folders.get(), kTitle, title, find_mode::kExact) == 0) {
    if (!create) return status::kBadArgument;
    if (AddNamedEntryTranslated(folders.get(), title) != err::kOk) return status::kFailure;
  }
  // Reads the entry the list stands on, either the folder found or the one just added.
  if (GetAttribute(folders.get(), kRecordIdAttribute, id, sizeof *id) != err::kOk) return status::kFailure;
  return status::kSuccess;
}

namespace {
ApiLevelSource api_level_source = GetApiLevel;
}  // namespace

bool IsEngineReady() {
  int level = api_level_source();
  return level >= 100 && level < 200;
}

ApiLevelSource SetApiLevelSource(ApiLevelSource source) {
  ApiLevelSource previous = api_level_source;
  // The pointer is never left null, so IsEngineReady can call it unchecked.
  api_level_source = source != nullptr ? source : GetApiLevel;
  return previous;
}

}  // namespace po::vim
