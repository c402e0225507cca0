// The factory's door to the archive cursor.

#include <new>

#include "engine/flat/message_objects.h"
#include "messages/archive/archive.h"

namespace po {

EngineObject* OpenArchiveObject(Session* session, const char* path, bool create) {
  if (path == nullptr) return nullptr;
  auto* archive = new (std::nothrow) Archive(session, path, create);
  if (archive != nullptr && archive->open_status() != err::kOk) {
    delete archive;
    return nullptr;
  }
  return archive;
}

}  // namespace po
