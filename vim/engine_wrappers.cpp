/*
 * Puts a character set translation around single engine calls. Texts going in pass through a
 * temporary EngineText that lasts until the call has returned; texts coming out are translated in
 * place, and only after the engine reports success. Whether an attribute is a text is read from
 * its code, with the object's type deciding the exceptions for recipient and item lists.
 */
#include "vim/engine_wrappers.h"

#include <cstring>
#include <string>

#include "vim/charset.h"

namespace po::vim {
namespace {

// The kind in this code is 0, so the test for text attributes alone would miss it.
constexpr AttributeCode kRouteText = MakeAttribute(0, 0x8000);

// A zero-terminated text translated toward the engine, held in a copy of
// its own and wiped when it goes (it may be a password). A null text stays
// null.
class EngineText {
 public:
  explicit EngineText(const char* text) : null_(text == nullptr) {
    if (null_) return;
    // The extra byte is for the closing zero, which is counted in the size given to the
    // translation: "Bob" takes 4 bytes.
    bytes_.assign(std::strlen(text) + 1, '\0');
    ToEngineCharset(bytes_.data(), text, bytes_.size());
  }
  ~EngineText() {
    // Writing through a volatile pointer keeps the compiler from dropping stores to memory that is
    // about to be freed.
    volatile char* p = bytes_.data();
    for (std::size_t i = 0; i < bytes_.size(); ++i) p[i] = 0;
  }
  EngineText(const EngineText&) = delete;
  EngineText& operator=(const EngineText&) = delete;

  const char* get() const { return null_ ? nullptr : bytes_.c_str(); }

 private:
  bool null_;
  std::string bytes_;
};

// Translates the text in `buffer` (up to its zero, never past `size`)
// from the engine's character set.
void TextFromEngine(void* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return;
  // The search is bounded because the engine's text may fill the buffer without a zero. "Bob" in a
  // 64-byte buffer gives length 3; with no zero, all 64 bytes are translated.
  const void* end = std::memchr(buffer, 0, size);
  std::size_t length = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) -
                                                                 static_cast<const char*>(buffer))
                                      : size;
  if (length > 0) FromEngineCharset(buffer, buffer, length);
}

bool IsTextAttribute(AttributeCode code) { return AttributeKind(code) == kAttrText; }

}  // namespace

EngineError LoginSessionTranslated(Session* session, const char* name, const char* password) {
  EngineText engine_name(name);
  EngineText engine_password(password);
  return LoginSession(session, engine_name.get(), engine_password.get());
}

EngineError ChangeUserPasswordTranslated(Session* session, const char* password) {
  EngineText engine_password(password);
  return ChangeUserPassword(session, engine_password.get());
}

EngineError VerifyUserPasswordTranslated(Session* session, const char* password) {
  EngineText engine_password(password);
  return VerifyUserPassword(session, engine_password.get());
}

int GetAdministratorNameTranslated(Session* session, char* buffer, std::size_t size) {
  int n = GetAdministratorName(session, buffer, size);
  // The engine's answer serves as the bound for the translation. With 0 or a negative answer the
  // buffer is left as it is.
  if (n > 0) TextFromEngine(buffer, static_cast<std::size_t>(n));
  return n;
}

int GetPostOfficeNameTranslated(Session* session, char* buffer, std::size_t size) {
  int n = GetPostOfficeName(session, buffer, size);
  if (n > 0) TextFromEngine(buffer, static_cast<std::size_t>(n));
  return n;
}

EngineError GetAttributeTranslated(EngineObject* object, AttributeCode code, void* buffer, std::size_t size) {
  EngineError result = GetAttribute(object, code, buffer, size);
  // The code counts as route text only on a recipient list; on another object type it is passed
  // back untranslated.
  bool route_text = code == kRouteText && GetObjectType(object) == object_type::kRecipients;
  if (result == err::kOk && (IsTextAttribute(code) || route_text)) TextFromEngine(buffer, size);
  return result;
}

EngineError SetAttributeTranslated(EngineObject* object, AttributeCode code, const void* value) {
  // Values that are not text, such as words, must reach the engine byte for byte, so the caller's
  // pointer is passed straight on.
  if (!IsTextAttribute(code) || value == nullptr || GetObjectType(object) == object_type::kItems) {
    return SetAttribute(object, code, value);
  }
  EngineText engine_value(static_cast<const char*>(value));
  return SetAttribute(object, code, engine_value.get());
}

EngineError SetTextAttributeTranslated(EngineObject* object, AttributeCode code, const char* text) {
  // There is no look at the code here: SetAttributeTranslated would send such a value untranslated
  // when its code is not of the text kind.
  EngineText engine_value(text);
  return SetAttribute(object, code, engine_value.get());
}

EngineError AddNamedEntryTranslated(EngineObject* container, const char* name) {
  EngineText engine_name(name);
  return AddNamedEntry(container, engine_name.get());
}

EngineError AddFromObjectTranslated(EngineObject* destination, EngineObject* source, std::uint32_t value,
                                    const char* name) {
  EngineText engine_name(name);
  return AddFromObject(destination, source, value, engine_name.get());
}

std::uint32_t FindEntryTranslated(EngineObject* object, AttributeCode code, const void* key, int mode) {
  // The top four bits hold the kind, and 1 there means text: 0x10000003 shifted right by 28 gives
  // 1. Other keys may be binary and go unchanged.
  if ((code >> 28) != 1 || key == nullptr) return FindEntry(object, code, key, mode);
  EngineText engine_key(static_cast<const char*>(key));
  return FindEntry(object, code, engine_key.get(), mode);
}

}  // namespace po::vim
