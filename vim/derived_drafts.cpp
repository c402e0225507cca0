/*
 * Builds forward and reply drafts out of an existing message and sends finished drafts. Both
 * constructors start from a base without a message, open an engine object into it and fill it from
 * the source. They leave the outcome in the construction status, which must be checked before the
 * draft is used. A forward is opened from the source itself, while a reply is opened without it
 * and then copies the parts it needs.
 */
#include "vim/derived_drafts.h"

#include <array>

#include "vim/engine_wrappers.h"
#include "vim/message_attributes.h"

namespace po::vim {
namespace {

// What a reply takes from its source (AddFromObject codes of the reply).
constexpr std::uint32_t kTakeRecipients = 0x1;
constexpr std::uint32_t kTakeAuthor = 0x10000002;
constexpr std::uint32_t kTakeSubject = 0x10000020;
constexpr std::uint32_t kTakeItems = 0x10000040;

// A subject and its zero, as read from the source.
constexpr std::size_t kSubjectSize = 62;

}  // namespace

ForwardDraft::ForwardDraft(MessageHandle& source, bool forward)
    : DraftMessage(source.session(), WithoutMessage{}) {
  if (source.message() == nullptr) {
    set_construction_status(MakeVimStatus(status::kOutOfMemory));
    return;
  }
  std::array<char, kSubjectSize> subject{};
  // A subject that cannot be read does not stop the forward; the draft just gets an empty one.
  if (GetAttributeTranslated(source.message(), message_attr::kSubject, subject.data(), subject.size()) != err::kOk) {
    subject[0] = 0;
  }
  // Forces an end inside the buffer, so at most 61 characters are passed on.
  subject.back() = 0;
  set_message(OwnedObject(OpenObject(engine_session(), source.message(),
                                     forward ? object_type::kForward : object_type::kMessages)));
  if (message() == nullptr) {
    set_construction_status(MakeVimStatus(status::kOutOfMemory));
    return;
  }
  VimStatus result = MapEngineStatus(SetAttributeTranslated(message(), message_attr::kSubject, subject.data()));
  if (result == 0) result = TakeAdministratorAsAuthor();
  set_construction_status(result);
}

ReplyDraft::ReplyDraft(MessageHandle& source, bool include_items, bool reply_to_all)
    : DraftMessage(source.session(), WithoutMessage{}) {
  // A source without a message leaves this draft without one too, so the test below covers both
  // cases.
  if (source.message() != nullptr) set_message(OwnedObject(OpenObject(engine_session(), nullptr, object_type::kReply)));
  if (message() == nullptr) {
    set_construction_status(MakeVimStatus(status::kOutOfMemory));
    return;
  }
  const auto take = [&](std::uint32_t code) {
    return MapEngineStatus(AddFromObject(message(), source.message(), code, nullptr));
  };
  // Recipients go first, so that the author step can recognise a duplicate; each later step runs
  // only while the result is 0.
  VimStatus result = reply_to_all ? take(kTakeRecipients) : 0;
  if (result == 0) {
    // An author who was among the recipients is one already: the reply
    // to all has them, and adding them again is no failure.
    const EngineError author = AddFromObject(message(), source.message(), kTakeAuthor, nullptr);
    // In a reply to the author alone, a duplicate stays a failure.
    result = author == err::kDuplicateName && reply_to_all ? 0 : MapEngineStatus(author);
  }
  if (result == 0) result = take(kTakeSubject);
  if (result == 0 && include_items) result = take(kTakeItems);
  if (result == 0) result = TakeAdministratorAsAuthor();
  set_construction_status(result);
}

VimStatus SubmitDraft(DraftMessage& draft) {
  if (draft.message() == nullptr) return MakeVimStatus(status::kOutOfMemory);
  EngineObject* recipients = draft.Recipients();
  if (recipients == nullptr) return MakeVimStatus(status::kOutOfMemory);
  // An empty recipient list is refused before the engine is asked to send.
  if (CountEntries(recipients) == 0) return MakeVimStatus(status::kFailure);
  return MapEngineStatus(SendMessage(draft.message()));
}

}  // namespace po::vim
