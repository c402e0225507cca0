// The message layer's part of the engine's object factory.

#include "engine/flat/message_objects.h"

#include <new>

#include "engine/flat/flat_api.h"
#include "messages/items/for_seg.h"
#include "messages/items/item.h"
#include "messages/items/seg.h"

namespace po {

EngineObject* OpenMessageObject(Session*, EngineObject* parent, std::uint16_t type) {
  // Each of these lists the fields of a message's record: without a parent
  // there is no record to list.
  if (parent == nullptr) return nullptr;
  switch (type) {
    case object_type::kItems: return new (std::nothrow) Item(parent, kItemSelector);
    case object_type::kContentStreams: return new (std::nothrow) Seg(parent, kStreamSelector);
    case object_type::kAttachedMessages: return new (std::nothrow) ForSeg(parent, kAttachedSelector);
    default: return nullptr;
  }
}

}  // namespace po
