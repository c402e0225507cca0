#pragma once
// Ownership of an engine object opened through the flat calls: it goes back
// through CloseObject when its owner goes away, also while a fatal error
// unwinds. Closing an object writes no database file.

#include <memory>

#include "engine/flat/flat_api.h"

namespace po {

struct ObjectCloser {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using OwnedObject = std::unique_ptr<EngineObject, ObjectCloser>;

}  // namespace po
