/*
 * Each reader fetches into a zeroed local and touches the caller's variable only after the engine
 * answers kOk, so a failed read leaves the old value there.
 */
#include "tools/common/attribute_read.h"

#include <cstring>

namespace po {

EngineError ReadTextAttribute(EngineObject* object, AttributeCode code, std::string* text) {
  char buffer[kTextAttributeBuffer] = {};
  const EngineError result = GetAttribute(object, code, buffer, sizeof buffer);
  if (result != err::kOk) return result;
  // A text filling all 512 bytes would give strlen no end to find; with this zero at most 511
  // characters come back.
  buffer[sizeof buffer - 1] = '\0';
  text->assign(buffer, std::strlen(buffer));
  return err::kOk;
}

EngineError ReadWordAttribute(EngineObject* object, AttributeCode code, std::uint16_t* value) {
  // The engine answers a number in the machine's own form.
  std::uint16_t word = 0;
  const EngineError result = GetAttribute(object, code, &word, sizeof word);
  if (result != err::kOk) return result;
  *value = word;
  return err::kOk;
}

EngineError ReadLongAttribute(EngineObject* object, AttributeCode code, std::uint32_t* value) {
  std::uint32_t number = 0;
  const EngineError result = GetAttribute(object, code, &number, sizeof number);
  if (result != err::kOk) return result;
  *value = number;
  return err::kOk;
}

}  // namespace po
