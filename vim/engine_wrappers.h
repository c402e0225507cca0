#pragma once
// The engine calls of the VIM layer that carry text, translated between
// the application's character set and the machine's (charset.h). A text
// toward the engine is translated into a copy: the caller's bytes (a name,
// a password, a value, perhaps in read-only memory) are never written, so
// they stay as they were even where the tables lose bytes. A text from the
// engine is translated in the caller's output buffer. Each wrapper answers
// the engine call's result unchanged.

#include <cstddef>
#include <cstdint>

#include "engine/flat/flat_api.h"

namespace po::vim {

EngineError LoginSessionTranslated(Session* session, const char* name, const char* password);
EngineError ChangeUserPasswordTranslated(Session* session, const char* password);
EngineError VerifyUserPasswordTranslated(Session* session, const char* password);
int GetAdministratorNameTranslated(Session* session, char* buffer, std::size_t size);
int GetPostOfficeNameTranslated(Session* session, char* buffer, std::size_t size);
// Text attributes (kind 0x1000), and the route text (0:0x8000) of a
// recipient address list, arrive translated.
EngineError GetAttributeTranslated(EngineObject* object, AttributeCode code, void* buffer, std::size_t size);
// A text value goes translated, except to an item list, whose content
// codes carry file names and records rather than text.
EngineError SetAttributeTranslated(EngineObject* object, AttributeCode code, const void* value);
// A value that is a text whatever its code says (a message's post-office
// marker), translated.
EngineError SetTextAttributeTranslated(EngineObject* object, AttributeCode code, const char* text);
EngineError AddNamedEntryTranslated(EngineObject* container, const char* name);
EngineError AddFromObjectTranslated(EngineObject* destination, EngineObject* source, std::uint32_t value,
                                    const char* name);
// A key of a text code goes translated.
std::uint32_t FindEntryTranslated(EngineObject* object, AttributeCode code, const void* key, int mode);

}  // namespace po::vim
