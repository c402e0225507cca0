/*
 * Gives a message handle its engine objects and sees to their end. Each constructor notes a
 * failure in the construction status, and a draft's constructor goes on to the subject and the
 * author only when that status is 0. The lists open on demand and are then reused. Close takes the
 * objects through the engine, while the destructor deals only with what Close left behind, and a
 * draft puts its save in front of the close.
 */
#include "vim/draft_message.h"

#include <array>

#include "vim/configured_names.h"
#include "vim/engine_wrappers.h"
#include "vim/message_attributes.h"

namespace po::vim {
namespace {

// Room for the author a new message carries.
constexpr std::size_t kAuthorSize = 256;

}  // namespace

MessageHandle::MessageHandle(VimSession* session) : session_(session) {
  opened_.message.reset(OpenObject(engine_session(), nullptr, object_type::kMessages));
  if (opened_.message == nullptr) construction_status_ = MakeVimStatus(status::kOutOfMemory);
}

MessageHandle::MessageHandle(VimSession* session, const VimRef& reference) : session_(session) {
  construction_status_ = OpenMessageByReference(engine_session(), reference.context, reference.id, &opened_);
}

void MessageHandle::LetGo(OwnedObject* object) { delete object->release(); }

MessageHandle::~MessageHandle() {
  // The lists stand on the message: they go first.
  LetGo(&items_);
  LetGo(&recipients_);
  LetGo(&opened_.message);
  LetGo(&opened_.container);
}

void MessageHandle::Close() {
  // Releasing first empties the owner, so the destructor that follows finds nothing here to let go
  // of a second time.
  CloseObject(items_.release());
  CloseObject(recipients_.release());
  CloseObject(opened_.message.release());
  CloseObject(opened_.container.release());
}

EngineObject* MessageHandle::Recipients() {
  // A failed open leaves the pointer null, so the next call tries again.
  if (recipients_ == nullptr && message() != nullptr) {
    recipients_.reset(OpenObject(engine_session(), message(), object_type::kRecipients));
  }
  return recipients_.get();
}

EngineObject* MessageHandle::Items() {
  if (items_ == nullptr && message() != nullptr) {
    items_.reset(OpenObject(engine_session(), message(), object_type::kItems));
  }
  return items_.get();
}

DraftMessage::DraftMessage(VimSession* session) : MessageHandle(session) {
  if (construction_status() != 0) return;
  VimStatus result = MapEngineStatus(SetAttributeTranslated(message(), message_attr::kSubject, ""));
  if (result == 0) result = TakeAdministratorAsAuthor();
  set_construction_status(result);
}

VimStatus DraftMessage::TakeAdministratorAsAuthor() {
  if (!session()->post_office_flag()) return MakeVimStatus(status::kSuccess);
  std::array<char, kAuthorSize> author{};
  VimStatus result =
      MapEngineStatus(GetAttributeTranslated(message(), message_attr::kAuthor, author.data(), author.size()));
  if (result != 0) return result;
  // A text that fills all 256 bytes may lack its zero; this cuts it to 255 characters.
  author.back() = 0;
  return WriteAuthor(ConfiguredNameText(ConfiguredName::kAdministrator), author.data());
}

VimStatus DraftMessage::WriteAuthor(const char* name, const char* post_office) {
  VimStatus result = MapEngineStatus(SetAttributeTranslated(message(), message_attr::kAuthor, name));
  // Without a post office the marker attribute is left untouched.
  if (result != 0 || post_office == nullptr || *post_office == 0) return result;
  return MapEngineStatus(SetTextAttributeTranslated(message(), message_attr::kPostOfficeMarker, post_office));
}

VimStatus DraftMessage::SaveIfFlagged() {
  if (saved_ || message() == nullptr) return MakeVimStatus(status::kSuccess);
  std::uint16_t flags = 0;
  if (GetAttribute(message(), message_attr::kFlags, &flags, sizeof flags) != err::kOk ||
      (flags & message_attr::kSavedDraftFlag) == 0) {
    return MakeVimStatus(status::kSuccess);
  }
  const EngineError saved = SaveDraft(message(), 0);
  // Set whatever the save answered, so the call from Close does not repeat a save already tried.
  saved_ = true;
  return MapEngineStatus(saved);
}

void DraftMessage::Close() {
  // This must precede the base close, which releases the message; afterwards message() is null and
  // nothing could be saved.
  SaveIfFlagged();
  MessageHandle::Close();
}

}  // namespace po::vim
