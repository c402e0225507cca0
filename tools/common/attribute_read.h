#pragma once
// Reading one attribute of an engine object's current entry into a tool's
// own storage.

#include <cstdint>
#include <string>

#include "engine/flat/flat_api.h"

namespace po {

// The longest text attribute a tool reads, terminating zero included.
inline constexpr std::size_t kTextAttributeBuffer = 512;

// A text attribute; the engine's result (0, or -40 when it did not answer).
EngineError ReadTextAttribute(EngineObject* object, AttributeCode code, std::string* text);
// A 16-bit attribute.
EngineError ReadWordAttribute(EngineObject* object, AttributeCode code, std::uint16_t* value);
// A 32-bit attribute.
EngineError ReadLongAttribute(EngineObject* object, AttributeCode code, std::uint32_t* value);

}  // namespace po
