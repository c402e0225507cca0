// The VIM library's calls that read mail: the message container (the
// inbox with its folders), opened messages (stored, attached, or held in a
// message file) and the content of their items, in one piece or as a
// stream.

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "vim/call_frame.h"
#include "vim/item_reader.h"
#include "vim/library_state.h"
#include "vim/message_container.h"
#include "vim/opened_message.h"
#include "vim/temp_item_file.h"
#include "vim/vim_stream.h"
#include "vim/vim.h"

namespace po::vim {
namespace {

VimStatus Status(std::uint16_t code, EngineError engine_code = 0) { return MakeVimStatus(code, engine_code); }

constexpr std::uint32_t kFolderSelector = 256;
constexpr std::uint32_t kClassSelector = 13;
// 58 serves twice: as the selector that asks for all items, and as the item class that stands for
// no restriction.
constexpr std::uint32_t kEverySelector = 58;
constexpr std::uint32_t kAttachedClass = 56;
constexpr std::uint32_t kImageClass = 4;
constexpr std::uint32_t kRichText = 27;
constexpr std::uint32_t kLargestStreamRead = 65535;

MessageContainer* AsContainer(const CallContext& context) {
  // The downcast relies on Accept, which gives the object only when it is of the container kind or
  // derives from it; a null result stays null through the cast.
  return static_cast<MessageContainer*>(context.Accept(handle_kind::kContainer));
}

OpenedMessage* AsOpened(const CallContext& context) {
  return static_cast<OpenedMessage*>(context.Accept(handle_kind::kOpenedMessage));
}

// An opened message that is not an attached one.
OpenedMessage* AsWholeOpened(const CallContext& context) {
  OpenedMessage* opened = AsOpened(context);
  // A referenced message answers to the opened-message kind as well, so AsOpened lets it through
  // and this second test is what turns it away.
  return opened != nullptr && !opened->Accepts(handle_kind::kReferencedMessage) ? opened : nullptr;
}

ItemReader* AsStream(const CallContext& context) {
  return static_cast<ItemReader*>(context.Accept(handle_kind::kItemReader));
}

// Hands a new object out under the session of `made_under`: 8 without
// one, its construction status when not 0 (it is let go), else 0.
template <typename Object>
VimStatus HandOut(std::unique_ptr<Object> object, VimHandle made_under, VimHandle* out) {
  if (object == nullptr) return Status(status::kOutOfMemory);
  // Returning here destroys the object, which has no handle yet, and leaves the caller's handle at
  // the no-handle value the frame put there.
  if (object->construction_status() != 0) return object->construction_status();
  *out = Handles().Add(std::move(object), Handles().OwnerOf(made_under));
  return Status(status::kSuccess);
}

// The work of a call on a container: 5 for no handle, 10 for another
// kind, else `work(container)`.
template <typename Work>
VimStatus OnContainer(VimHandle handle, Work&& work) {
  return RunEntry({.handle = handle}, [&](const CallContext& context) {
    if (handle == VIM_NO_HANDLE) return Status(status::kBadArgument);
    MessageContainer* container = AsContainer(context);
    if (container == nullptr) return Status(status::kInvalidHandle);
    return work(*container);
  });
}

// Does for opened messages what OnContainer does for containers. With `whole_only` an attached
// message answers 10 like a handle of another kind; without it, attached ones reach the work too.
template <typename Work>
VimStatus OnOpened(VimHandle handle, bool whole_only, Work&& work) {
  return RunEntry({.handle = handle}, [&](const CallContext& context) {
    if (handle == VIM_NO_HANDLE) return Status(status::kBadArgument);
    OpenedMessage* opened = whole_only ? AsWholeOpened(context) : AsOpened(context);
    if (opened == nullptr) return Status(status::kInvalidHandle);
    return work(*opened);
  });
}

// The checks of the calls that make an object under any handle's
// session: 5 for no handle, 10 for a stale one or a post-office log-in.
VimStatus CheckMaker(VimHandle handle, const CallContext& context) {
  if (handle == VIM_NO_HANDLE) return Status(status::kBadArgument);
  // Any live handle with a session will do, not just a session's own, since only the session
  // behind it is used.
  if (context.session() == nullptr) return Status(status::kInvalidHandle);
  if (context.session()->post_office_login()) return Status(status::kInvalidHandle, err::kPermissionDenied);
  return Status(status::kSuccess);
}

// Converts the whole item into a temporary item file that the reader then
// reads from; on failure the file is gone.
VimStatus ConvertToTempFile(ItemReader& reader, Session* engine) {
  char name[kTempItemNameSize];
  std::int32_t number = 0;
  if (CreateTempItemFile(name, &number) != 0) return Status(status::kFailure);
  // No buffer and a file name make the reader write the converted content to the file, the same
  // form VIMGetMessageItem passes on for a file.
  VimBufferDesc whole{0, nullptr, 0, name};
  const VimStatus converted = reader.Read(&whole, nullptr);
  // The sink is let go on success and failure alike, before the file is opened again for reading
  // or deleted.
  reader.ReleaseSink();
  // The file is opened only after a good conversion, so a null here covers both failures; the
  // conversion's own status is the one reported when there is one.
  File* file = converted == 0 ? OpenPlainFile(engine, NameBlock(name).c_str(), 0) : nullptr;
  if (file == nullptr) {
    DeleteTempItemFile(number);
    return converted != 0 ? converted : Status(status::kFailure);
  }
  // From here on the reader holds the open file and its number, and the presence of that file is
  // what sends later stream reads to ReadTempFile.
  reader.TakeTempFile(file, number);
  return Status(status::kSuccess);
}

// Reads the next part of a converted item at the caller's position and moves that position past
// it. At position 1000 with size 500, a read that yields 200 bytes leaves size 200 and position
// 1200, so the caller must set the size again before the next call.
VimStatus ReadTempFile(ItemReader& reader, VimBufferDesc* desc) {
  File* file = reader.temp_file();
  // The seek takes a signed 32-bit offset, in which 0x80000000 would turn negative; the bound is
  // tested first, so such a position never reaches the cast. A seek that lands elsewhere counts as
  // a failure.
  if (desc->position > 0x7FFFFFFFu ||
      SeekPlainFile(file, static_cast<std::int32_t>(desc->position), 0) != desc->position) {
    return Status(status::kFailure);
  }
  if (desc->size > kLargestStreamRead) return Status(status::kNotSupported);
  // A size of 0 skips the read and a negative result counts as no bytes; both end in the read
  // failure below, as does a read that yields nothing.
  const std::int32_t got = desc->size == 0 ? 0 : ReadPlainFile(file, desc->buffer, desc->size);
  const std::uint32_t n = got > 0 ? static_cast<std::uint32_t>(got) : 0;
  desc->size = n;
  desc->position += n;
  return n == 0 ? Status(status::kReadFailure) : Status(status::kSuccess);
}

}  // namespace

extern "C" {

VimStatus VIMOpenMessageContainer(VimHandle session, const char* container_name, VimHandle* container) {
  return RunEntry({.handle = session, .new_handle = container}, [&](const CallContext& context) {
    const VimStatus checked = CheckMaker(session, context);
    if (checked != 0) return checked;
    if (container_name != nullptr) return Status(status::kNotSupported);
    if (container == nullptr) return Status(status::kBadArgument);
    return HandOut(std::unique_ptr<MessageContainer>(new (std::nothrow) MessageContainer(context.session())),
                   session, container);
  });
}

VimStatus VIMCloseMessageContainer(VimHandle container) {
  return OnContainer(container, [&](MessageContainer&) {
    Handles().Close(container);
    return Status(status::kSuccess);
  });
}

VimStatus VIMEnumerateMessages(VimHandle container, VimRef* position, int32_t skip_count,
                               uint16_t descriptor_count, VimAttrDesc* descriptors, uint16_t* entry_count,
                               uint32_t selector, const void* selector_value, uint32_t flags, uint16_t* more) {
  return OnContainer(container, [&](MessageContainer& held) {
    // Only the pointers the call writes through are checked here. The selector, its value and the
    // flags go to the container as they come, so a null selector value is let through.
    if (position == nullptr || descriptors == nullptr || entry_count == nullptr || more == nullptr) {
      return Status(status::kBadArgument);
    }
    return held.EnumerateMessages(position, skip_count, descriptor_count, descriptors, entry_count, selector,
                                  selector_value, flags, more);
  });
}

VimStatus VIMEnumerateFolders(VimHandle container, uint32_t selector, uint32_t* position, int32_t skip_count,
                              uint16_t element_size, void* elements, uint16_t* entry_count, uint16_t* more) {
  return OnContainer(container, [&](MessageContainer& held) {
    if (position == nullptr || elements == nullptr || entry_count == nullptr || more == nullptr) {
      return Status(status::kBadArgument);
    }
    if (selector != kFolderSelector) return Status(status::kNotSupported);
    return held.EnumerateFolderNames(position, skip_count, element_size, elements, entry_count, more);
  });
}

VimStatus VIMOpenMessage(VimHandle container, VimRef message, void* reserved, VimHandle* opened) {
  return RunEntry({.handle = container, .new_handle = opened}, [&](const CallContext& context) {
    if (container == VIM_NO_HANDLE) return Status(status::kBadArgument);
    MessageContainer* held = AsContainer(context);
    if (held == nullptr) return Status(status::kInvalidHandle);
    // Id 0 is refused as naming no message, before an object is built around it.
    if (opened == nullptr || message.id == 0) return Status(status::kBadArgument);
    if (reserved != nullptr) return Status(status::kNotSupported);
    return HandOut(std::unique_ptr<OpenedMessage>(new (std::nothrow) OpenedMessage(context.session(), message)),
                   container, opened);
  });
}

VimStatus VIMMarkMessageAsRead(VimHandle container, VimRef message) {
  return OnContainer(container, [&](MessageContainer& held) {
    if (message.id == 0) return Status(status::kBadArgument);
    return held.MarkMessageRead(message);
  });
}

VimStatus VIMRemoveMessage(VimHandle container, VimRef message) {
  return OnContainer(container, [&](MessageContainer& held) {
    if (message.id == 0) return Status(status::kBadArgument);
    // A null folder name marks a removal without a folder. VIMRemoveFiledMessage reaches the same
    // method with a name and refuses null, so a missing name there cannot turn into this case.
    return held.RemoveMessage(message, nullptr);
  });
}

VimStatus VIMRemoveFiledMessage(VimHandle container, VimRef message, const char* folder_name) {
  return OnContainer(container, [&](MessageContainer& held) {
    if (message.id == 0 || folder_name == nullptr) return Status(status::kBadArgument);
    return held.RemoveMessage(message, folder_name);
  });
}

VimStatus VIMFileMessage(VimHandle container, VimRef message, const char* folder_name) {
  return OnContainer(container, [&](MessageContainer& held) {
    if (message.id == 0 || folder_name == nullptr) return Status(status::kBadArgument);
    // The reference's context decides: with id 5 and context 0 the message is moved to the folder,
    // with id 5 and context 9 it is copied there.
    return message.context == 0 ? held.MoveMessageTo(message, folder_name) : held.CopyMessage(message, folder_name);
  });
}

VimStatus VIMQueryNewMessages(VimHandle container, uint16_t* new_mail) {
  return OnContainer(container, [&](MessageContainer& held) {
    if (new_mail == nullptr) return Status(status::kBadArgument);
    return held.CheckNewMail(new_mail);
  });
}

VimStatus VIMQueryUnreadCount(VimHandle container, uint32_t* unread) {
  return OnContainer(container, [&](MessageContainer& held) {
    if (unread == nullptr) return Status(status::kBadArgument);
    return held.GetUnreadCount(unread);
  });
}

VimStatus VIMOpenMessageFromFile(VimHandle session, const char* path, VimHandle* opened) {
  return RunEntry({.handle = session, .new_handle = opened}, [&](const CallContext& context) {
    const VimStatus checked = CheckMaker(session, context);
    if (checked != 0) return checked;
    if (opened == nullptr || path == nullptr) return Status(status::kBadArgument);
    return HandOut(std::unique_ptr<FileMessage>(new (std::nothrow) FileMessage(context.session(), path)), session,
                   opened);
  });
}

VimStatus VIMOpenAttachedMessage(VimHandle message, VimRef item, VimHandle* opened) {
  return RunEntry({.handle = message, .new_handle = opened}, [&](const CallContext& context) {
    if (message == VIM_NO_HANDLE) return Status(status::kBadArgument);
    // AsOpened, unlike AsWholeOpened, lets the outer message be an attached one itself, so
    // attachments can be opened level by level.
    OpenedMessage* outer = AsOpened(context);
    if (outer == nullptr) return Status(status::kInvalidHandle);
    if (opened == nullptr || item.id == 0) return Status(status::kBadArgument);
    return HandOut(std::unique_ptr<ReferencedMessage>(new (std::nothrow) ReferencedMessage(*outer, item.id)),
                   message, opened);
  });
}

VimStatus VIMGetMessageHeader(VimHandle message, uint16_t descriptor_count, VimAttrDesc* descriptors) {
  return OnOpened(message, false, [&](OpenedMessage& opened) {
    if (descriptors == nullptr) return Status(status::kBadArgument);
    return opened.ReadOpenedMessageHeader(descriptor_count, descriptors);
  });
}

VimStatus VIMEnumerateMessageRecipients(VimHandle message, uint32_t recipient_class, VimRef* position,
                                        int32_t skip_count, uint16_t descriptor_count, VimAttrDesc* descriptors,
                                        uint16_t* entry_count, uint16_t* more) {
  return OnOpened(message, false, [&](OpenedMessage& opened) {
    if (position == nullptr || descriptors == nullptr || entry_count == nullptr || more == nullptr) {
      return Status(status::kBadArgument);
    }
    return opened.EnumerateMessageRecipients(recipient_class, position, skip_count, descriptor_count, descriptors,
                                             entry_count, more);
  });
}

// Answers an empty enumeration for an opened message, attached or not. The arguments without a
// name play no part, yet the pointers are still checked.
VimStatus VIMEnumerateMessageEmpty(VimHandle message, uint32_t, VimRef* position, uint32_t, uint16_t,
                                   VimAttrDesc* descriptors, uint16_t* entry_count, uint16_t* more) {
  return OnOpened(message, false, [&](OpenedMessage&) {
    if (position == nullptr || descriptors == nullptr || entry_count == nullptr || more == nullptr) {
      return Status(status::kBadArgument);
    }
    // An empty list has no entry to go on from, so only the starting position, id 0, is accepted.
    if (position->id != 0) return Status(status::kBadArgument);
    *entry_count = 0;
    *more = 0;
    return Status(status::kSuccess);
  });
}

VimStatus VIMEnumerateMessageItems(VimHandle message, VimRef* position, int32_t skip_count, uint16_t* entry_count,
                                   VimItemRecord* items, uint32_t selector, const void* selector_value,
                                   uint16_t* more) {
  return OnOpened(message, false, [&](OpenedMessage& opened) {
    if (position == nullptr || items == nullptr || entry_count == nullptr || more == nullptr) {
      return Status(status::kBadArgument);
    }
    if ((selector >> 16) != 0) return Status(status::kBadArgument);
    // Both selectors are brought down to one item class, so the later steps look only at
    // `item_class`.
    std::uint32_t item_class = kEverySelector;
    if (selector == kClassSelector) {
      if (selector_value == nullptr) return Status(status::kBadArgument);
      // The value comes as an untyped pointer, so copying its bytes avoids relying on its
      // alignment. A class of 58 given here acts just like selector 58.
      std::memcpy(&item_class, selector_value, sizeof item_class);
    } else if (selector != kEverySelector) {
      return Status(status::kBadArgument);
    }
    // For an attached message, asking for all items is narrowed to class 56. Another class gives
    // an empty success: selector 13 with class 4 answers 0 with no entries here, while on a whole
    // message the same request goes on to be refused as not supported.
    if (opened.Accepts(handle_kind::kReferencedMessage)) {
      if (item_class == kEverySelector) item_class = kAttachedClass;
      if (item_class != kAttachedClass) {
        if (position->id != 0) return Status(status::kBadArgument);
        *entry_count = 0;
        *more = 0;
        return Status(status::kSuccess);
      }
    }
    if (item_class == kImageClass) return Status(status::kNotSupported);
    return opened.EnumerateMessageItems(item_class, position, skip_count, items, entry_count, more);
  });
}

VimStatus VIMWriteMessageToFile(VimHandle message, uint32_t flags, const char* path) {
  return OnOpened(message, true, [&](OpenedMessage& opened) {
    if (path == nullptr) return Status(status::kBadArgument);
    // Flag value 1 is told apart from the rest: it is answered as not supported, while 2 or above
    // is a bad argument.
    if (flags == 1) return Status(status::kNotSupported);
    if (flags != 0) return Status(status::kBadArgument);
    return opened.WriteMessageToFile(path);
  });
}

VimStatus VIMGetMessageItem(VimHandle message, VimRef item, const char* type_name, uint32_t read_form,
                            VimBufferDesc* content) {
  return OnOpened(message, true, [&](OpenedMessage& opened) {
    if (content == nullptr || item.id == 0) return Status(status::kBadArgument);
    if (content->buffer == nullptr && content->file_name == nullptr) return Status(status::kBadArgument);
    // When both a buffer and a file name are given, the buffer wins and the name is cleared. The
    // position is set to 0 either way, so this call starts at the beginning of the item. The
    // caller's descriptor is changed even when the item then fails to open.
    if (content->buffer != nullptr) {
      content->position = 0;
      content->file_name = nullptr;
    } else {
      content->size = 0;
      content->position = 0;
    }
    std::unique_ptr<ItemReader> reader;
    const VimStatus found = OpenItemReader(opened, item, type_name, read_form, &reader);
    if (found != 0) return found;
    return reader->Read(content, nullptr);
  });
}

VimStatus VIMOpenMessageItem(VimHandle message, VimRef item, const char* type_name, uint32_t read_form,
                             VimHandle* stream) {
  return RunEntry({.handle = message, .new_handle = stream}, [&](const CallContext& context) {
    if (message == VIM_NO_HANDLE) return Status(status::kBadArgument);
    OpenedMessage* opened = AsWholeOpened(context);
    if (opened == nullptr) return Status(status::kInvalidHandle);
    if (stream == nullptr || item.id == 0) return Status(status::kBadArgument);
    std::unique_ptr<ItemReader> reader;
    const VimStatus found = OpenItemReader(*opened, item, type_name, read_form, &reader);
    if (found != 0) return found;
    // An item with this output type is converted in full before the stream is handed out, so a
    // conversion failure shows up at the open and not in a later read. On failure the reader is
    // destroyed and no handle is made.
    if (reader->output_type() == kRichText) {
      const VimStatus converted = ConvertToTempFile(*reader, opened->engine_session());
      if (converted != 0) return converted;
    }
    *stream = Handles().Add(std::move(reader), Handles().OwnerOf(message));
    return Status(status::kSuccess);
  });
}

VimStatus VIMReadItemStream(VimHandle stream, VimBufferDesc* content) {
  return RunEntry({.handle = stream}, [&](const CallContext& context) {
    if (stream == VIM_NO_HANDLE) return Status(status::kBadArgument);
    ItemReader* reader = AsStream(context);
    if (reader == nullptr) return Status(status::kInvalidHandle);
    if (content == nullptr || content->buffer == nullptr) return Status(status::kBadArgument);
    // A stream read goes to the buffer alone; a file name left in the descriptor is cleared so
    // that it cannot be taken as a destination.
    content->file_name = nullptr;
    if (reader->temp_file() != nullptr) return ReadTempFile(*reader, content);
    const VimStatus read = reader->Read(content, nullptr);
    // A read that succeeds with no bytes is turned into a read failure, so a converted item and a
    // directly read one signal the end the same way. A caller reading to the end must expect this
    // status after the last bytes.
    if (read == 0 && content->size == 0) return Status(status::kReadFailure);
    return read;
  });
}

VimStatus VIMCloseItemStream(VimHandle stream) {
  return RunEntry({.handle = stream}, [&](const CallContext& context) {
    if (stream == VIM_NO_HANDLE) return Status(status::kBadArgument);
    if (AsStream(context) == nullptr) return Status(status::kInvalidHandle);
    // The reader closes and deletes its temporary item file as it goes.
    Handles().Close(stream);
    return Status(status::kSuccess);
  });
}

// The frame still runs, so an uninitialised library answers 1 before the not-supported status is
// reached.
VimStatus VIMReservedMessageCall(void) {
  return RunEntry({}, [](const CallContext&) { return Status(status::kNotSupported); });
}

}  // extern "C"

}  // namespace po::vim
