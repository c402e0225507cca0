#pragma once
// Owning handles on what a tool gets from the flat call interface: an
// engine object goes back through CloseObject, a session through
// DeleteSession. A tool that ends early on an error still gives every
// handle back; none of these writes a database file.

#include <memory>

#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"

namespace po {

using ObjectHandle = OwnedObject;

struct DeleteSessionDeleter {
  void operator()(Session* session) const { DeleteSession(session); }
};
using SessionHandle = std::unique_ptr<Session, DeleteSessionDeleter>;

// OpenObject, owned.
inline ObjectHandle OpenOwned(Session* session, EngineObject* parent, ObjectType type) {
  return ObjectHandle(OpenObject(session, parent, type));
}

}  // namespace po
