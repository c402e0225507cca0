// The VIM library's message calls: creating drafts, their header
// attributes, recipients and items, sending them and closing message
// handles.

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "vim/bounded_text.h"
#include "vim/call_frame.h"
#include "vim/derived_drafts.h"
#include "vim/draft_message.h"
#include "vim/item_writers.h"
#include "vim/library_state.h"
#include "vim/name_at_post_office.h"
#include "vim/vim.h"

namespace po::vim {
namespace {

constexpr std::uint32_t kForwardDerivation = 33;
constexpr std::uint32_t kReplyDerivation = 77;
// Flag bits belong to one derivation each: bit 0 to a forward, bits 1 and 2 to a reply.
// CreateDerived refuses a bit that belongs to the other.
constexpr std::uint32_t kForwardFlags = 0x1;
constexpr std::uint32_t kReplyIncludeItems = 0x2;
constexpr std::uint32_t kReplyToAll = 0x4;

constexpr std::uint32_t kItemByType = 62;
constexpr std::uint32_t kItemFromFile = 6;
constexpr std::uint32_t kItemClassNotOffered = 4;

// Recipients are named in at most this many characters.
constexpr std::size_t kLongestRecipient = 126;

VimStatus Status(std::uint16_t code, EngineError engine_code = 0) { return MakeVimStatus(code, engine_code); }

// The downcast rests on asking Accept for the draft kind alone. Null passes through the cast
// unchanged, so callers test the result before using it.
DraftMessage* AsDraft(const CallContext& context) {
  return static_cast<DraftMessage*>(context.Accept(handle_kind::kDraft));
}

// Hands a draft that was made with status 0 to the caller, under the
// session it was made in.
VimStatus HandOut(std::unique_ptr<DraftMessage> draft, VimHandle session, VimHandle* out) {
  // Null here means the non-throwing allocation failed; callers pass the pointer on unchecked and
  // rely on this test. The out handle is written only after construction has succeeded too.
  if (draft == nullptr) return Status(status::kOutOfMemory);
  if (const VimStatus made = draft->construction_status(); made != 0) {
    // What a half-made draft borrowed goes back.
    draft->Close();
    return made;
  }
  *out = Handles().Add(std::move(draft), session);
  return Status(status::kSuccess);
}

// Success means only that the derivation and flags were acceptable. The draft may still be null or
// have failed in its constructor, and HandOut tells both apart.
VimStatus CreateDerived(MessageHandle& source, std::uint32_t derivation, std::uint32_t flags,
                        std::unique_ptr<DraftMessage>* draft) {
  if (derivation == kForwardDerivation) {
    // Flags 3 leave 2 after the mask, which is refused; 0 and 1 pass.
    if ((flags & ~kForwardFlags) != 0) return Status(status::kBadArgument);
    draft->reset(new (std::nothrow) ForwardDraft(source, (flags & kForwardFlags) != 0));
    return Status(status::kSuccess);
  }
  if (derivation == kReplyDerivation) {
    // Flags 6 ask for both the items and all recipients; flags 1 are refused, since that bit means
    // something only to a forward.
    if ((flags & ~(kReplyIncludeItems | kReplyToAll)) != 0) return Status(status::kBadArgument);
    draft->reset(new (std::nothrow)
                     ReplyDraft(source, (flags & kReplyIncludeItems) != 0, (flags & kReplyToAll) != 0));
    return Status(status::kSuccess);
  }
  return Status(status::kUnknownSelector);
}

// The checks of a recipient record and the recipient it names.
VimStatus SetRecipient(DraftMessage& draft, std::uint32_t recipient_class, const VimNameRecord& record) {
  // The three texts sit in fixed-size arrays, so each must be shown to end inside its own before
  // strlen or any other string use below may read it.
  if (!EndsWithin(record.name.type, sizeof record.name.type) ||
      !EndsWithin(record.name.address, sizeof record.name.address) ||
      !EndsWithin(record.address, sizeof record.address)) {
    return Status(status::kBadArgument);
  }
  const bool addressed = record.address[0] != 0;
  // The kind is looked at only when an address is given; without one, any value passes.
  if (addressed && record.address_kind != 11 && record.address_kind != 55) return Status(status::kBadArgument);
  // A filled address takes precedence over the address inside the name.
  const char* naming = addressed ? record.address : record.name.address;
  // The limit applies to the text before it is split, so a post office written into the address
  // counts toward the 126 characters.
  if (std::strlen(naming) > kLongestRecipient) return Status(status::kNameNotFound);
  // Without a separate address the text goes on whole, with neither a post office nor a book.
  if (!addressed) {
    return draft.AddRecipient(recipient_class, static_cast<std::uint32_t>(record.entity_type), naming, nullptr,
                              nullptr);
  }
  std::string name;
  const char* post_office = SplitNameAtPostOffice(draft.engine_session(), naming, &name);
  // The split can leave no name, and a recipient needs one.
  if (name.empty()) return Status(status::kBadArgument);
  // In the addressed form the name's type field supplies the book; an empty field becomes null.
  const char* book = record.name.type[0] != 0 ? record.name.type : nullptr;
  return draft.AddRecipient(recipient_class, static_cast<std::uint32_t>(record.entity_type), name.c_str(),
                            post_office, book);
}

VimStatus SetItem(DraftMessage& draft, std::uint32_t item_class, const char* type_name, std::uint32_t file_form,
                  const char* title, const VimBufferDesc& content) {
  // Items by type go on with a title that is never null; a file item's null title is passed as it
  // is, and the writers treat null and empty alike.
  if (item_class == kItemByType && title == nullptr) title = "";
  EngineObject* items = draft.open_items();
  // The limit is tested before the item class, so a full draft answers kFailure even for an
  // unknown class. A count of 19 still passes and lets the twentieth item in. With no open list
  // there is nothing to count.
  if (items != nullptr && CountEntries(items) >= kMaxMessageItems) return Status(status::kFailure);
  switch (item_class) {
    case kItemByType:
      if (type_name == nullptr) return Status(status::kBadArgument);
      return WriteItemByType(draft, type_name, title, content);
    case kItemFromFile:
      // Only the file name of the descriptor is used for this class; a buffer given with it is
      // ignored.
      if (content.file_name == nullptr) return Status(status::kBadArgument);
      return WriteFileItem(draft, title, content.file_name, file_form);
    // This class is recognised but refused, which the caller can tell from the answer for an
    // unknown class.
    case kItemClassNotOffered: return Status(status::kNotSupported);
    default: return Status(status::kUnknownSelector);
  }
}

}  // namespace

extern "C" {

// Makes an empty draft in the given session. The session is checked before the type and the out
// pointer, so a bad handle is reported first when several arguments are wrong.
VimStatus VIMCreateMessage(VimHandle session, const char* message_type, VimHandle* message) {
  return RunEntry({.handle = session, .new_handle = message}, [&](const CallContext& context) {
    if (session == VIM_NO_HANDLE) return Status(status::kBadArgument);
    if (context.session() == nullptr) return Status(status::kInvalidHandle);
    // A session logged in to a post office cannot create drafts; the engine code beside the status
    // gives permission as the reason.
    if (context.session()->post_office_login()) return Status(status::kInvalidHandle, err::kPermissionDenied);
    if (message_type == nullptr || message == nullptr) return Status(status::kBadArgument);
    if (!EqualIgnoringAsciiCase(message_type, "VIM_MAIL")) return Status(status::kNotSupported);
    std::unique_ptr<DraftMessage> draft(new (std::nothrow) DraftMessage(context.session()));
    return HandOut(std::move(draft), Handles().OwnerOf(session), message);
  });
}

VimStatus VIMCreateDerivedMessage(VimHandle message, uint32_t derivation, uint32_t flags, VimHandle* draft) {
  return RunEntry({.handle = message, .new_handle = draft}, [&](const CallContext& context) {
    if (message == VIM_NO_HANDLE) return Status(status::kBadArgument);
    VimObject* opened = context.Accept(handle_kind::kOpenedMessage);
    // The source must be an opened message that does not also accept the referenced kind. This
    // test has to come before the cast to MessageHandle below.
    if (opened == nullptr || opened->Accepts(handle_kind::kReferencedMessage)) {
      return Status(status::kInvalidHandle);
    }
    if (draft == nullptr) return Status(status::kBadArgument);
    std::unique_ptr<DraftMessage> made;
    const VimStatus begun = CreateDerived(*static_cast<MessageHandle*>(opened), derivation, flags, &made);
    if (begun != 0) return begun;
    // The draft gets the same owner as its source message, so the two stand side by side and the
    // source does not own the draft.
    return HandOut(std::move(made), Handles().OwnerOf(message), draft);
  });
}

VimStatus VIMSetMessageHeader(VimHandle message, uint32_t selector, uint16_t value_size, const void* value) {
  return RunEntry({.handle = message}, [&](const CallContext& context) {
    if (message == VIM_NO_HANDLE || value == nullptr) return Status(status::kBadArgument);
    DraftMessage* draft = AsDraft(context);
    if (draft == nullptr) return Status(status::kInvalidHandle);
    // The value goes on with its size and without being interpreted here; what each selector
    // expects is left to the draft.
    return draft->SetHeaderAttribute(selector, value, value_size);
  });
}

VimStatus VIMSetMessageRecipient(VimHandle message, uint32_t recipient_class, const VimNameRecord* recipient) {
  return RunEntry({.handle = message}, [&](const CallContext& context) {
    if (message == VIM_NO_HANDLE || recipient == nullptr) return Status(status::kBadArgument);
    DraftMessage* draft = AsDraft(context);
    if (draft == nullptr) return Status(status::kInvalidHandle);
    // The record is used in place, not copied, so it has to stay unchanged until the call returns.
    return SetRecipient(*draft, recipient_class, *recipient);
  });
}

VimStatus VIMSetMessageItem(VimHandle message, uint32_t item_class, const char* type_name, uint32_t file_form,
                            const char* title, const VimBufferDesc* content) {
  return RunEntry({.handle = message}, [&](const CallContext& context) {
    if (message == VIM_NO_HANDLE || content == nullptr) return Status(status::kBadArgument);
    DraftMessage* draft = AsDraft(context);
    if (draft == nullptr) return Status(status::kInvalidHandle);
    // The descriptor is read once, into a copy the writers work from.
    const VimBufferDesc descriptor = *content;
    return SetItem(*draft, item_class, type_name, file_form, title, descriptor);
  });
}

VimStatus VIMSendMessage(VimHandle message, void* reserved_a, void* reserved_b) {
  return RunEntry({.handle = message}, [&](const CallContext& context) {
    if (message == VIM_NO_HANDLE) return Status(status::kBadArgument);
    DraftMessage* draft = AsDraft(context);
    if (draft == nullptr) return Status(status::kInvalidHandle);
    if (reserved_a != nullptr || reserved_b != nullptr) return Status(status::kNotSupported);
    // A failed submission returns before the draft is marked or closed, so the caller still holds
    // an open handle.
    const VimStatus sent = SubmitDraft(*draft);
    if (sent != 0) return sent;
    // A sent draft is done with: nothing of it is saved, and its handle is
    // gone even when closing it ends in a fatal engine error.
    draft->MarkSent();
    try {
      Handles().Close(message);
    } catch (...) {
      // The handle is dropped before the error travels on, so it cannot be used again after a
      // close that broke off.
      Handles().Drop(message);
      throw;
    }
    return sent;
  });
}

VimStatus VIMCloseMessage(VimHandle message) {
  return RunEntry({.handle = message}, [&](const CallContext& context) {
    if (message == VIM_NO_HANDLE) return Status(status::kBadArgument);
    // Any message kind may be closed, so this asks for more than AsDraft does; for a message that
    // is not a draft, the null below just means nothing needs saving.
    if (context.Accept(handle_kind::kMessage) == nullptr) return Status(status::kInvalidHandle);
    DraftMessage* draft = AsDraft(context);
    // Saving comes first because it needs the draft that Close takes away. Its status is kept and
    // answered after the close, so a save that returns a failure still closes the handle.
    const VimStatus saved = draft != nullptr ? draft->SaveIfFlagged() : Status(status::kSuccess);
    Handles().Close(message);
    return saved;
  });
}

}  // extern "C"

}  // namespace po::vim
