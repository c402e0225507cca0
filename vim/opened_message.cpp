/*
 * Reads opened messages for the application and writes them to files. The header, recipient and
 * file methods get their object from HeaderObject, so an attached message redirects them by
 * overriding that one method. source_ records where a message came from; an attached message
 * copies it from its outer message and opens the outer message again from that record. The
 * enumerations start at the caller's position and move it on with each entry delivered, so that a
 * later call can continue from there.
 */
#include "vim/opened_message.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/byte_order.h"
#include "platform/env.h"
#include "vim/address_book.h"
#include "vim/header_items.h"
#include "vim/list_walk.h"
#include "vim/qualifying_walk.h"
#include "vim/stored_message_codes.h"
#include "vim/trailing_stamp.h"

namespace po::vim {
namespace {

VimStatus Status(std::uint16_t code) { return MakeVimStatus(code); }

constexpr std::size_t kLongestPath = 78;

namespace item_class {
inline constexpr std::uint32_t kAny = 0;
inline constexpr std::uint32_t kFile = 6;
inline constexpr std::uint32_t kAttached = 56;
inline constexpr std::uint32_t kEvery = 58;
inline constexpr std::uint32_t kContent = 62;
}  // namespace item_class

// Classes 0 and 58 accept the same three item types; they differ only in the class FillItemRecord
// reports. Class 56 gives false here because attached messages are in a list of their own.
bool ItemQualifies(std::uint32_t filter, std::uint16_t type) {
  switch (filter) {
    case item_class::kAny:
    case item_class::kEvery: return type == stored::kTextItem || type == stored::kFileItem || type == stored::kFaxItem;
    case item_class::kFile: return type == stored::kFileItem;
    case item_class::kContent: return type == stored::kTextItem || type == stored::kFaxItem;
    default: return false;
  }
}

// The filter alone decides, since this test runs on a list that holds attached messages only.
// Asking for class 6 or 62 there lets no entry through.
bool AttachedQualifies(std::uint32_t filter) {
  return filter == item_class::kAny || filter == item_class::kAttached || filter == item_class::kEvery;
}

// The class an item of `type` is delivered as; 0 for none.
std::uint32_t ResolvedClass(std::uint16_t type) {
  if (type == stored::kTextItem || type == stored::kFaxItem) return item_class::kContent;
  if (type == stored::kFileItem) return item_class::kFile;
  return 0;
}

// Being able to open the stream is the whole test: nothing is read from it, and it is closed again
// at once.
bool HoldsMacintoshInfo(EngineObject* items) {
  ItemStream* info = OpenItemStream(items, stored::kMacintoshInfo, stored::kStreamRead);
  if (info == nullptr) return false;
  CloseItemStream(info);
  return true;
}

void CopyField(char* field, std::size_t size, const std::string& text) {
  // `size` must be at least 1, or size - 1 would wrap round. A longer text is cut: a field of 8
  // bytes keeps 7 characters and the zero.
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

VimStatus FillItemRecord(EngineObject* list, bool attached, std::uint32_t filter, std::uint32_t id,
                         VimItemRecord* out) {
  // The record is built here and copied out whole, so a failure leaves the caller's record
  // untouched.
  VimItemRecord record{};
  record.id = id;
  if (attached) {
    record.item_class = filter == item_class::kAny ? 0 : item_class::kAttached;
    std::memcpy(out, &record, sizeof record);
    return Status(status::kSuccess);
  }
  const std::uint16_t type = ReadWord(list, stored::kItemType);
  const std::uint32_t resolved = ResolvedClass(type);
  if (filter == item_class::kEvery && resolved == 0) return Status(status::kFailure);
  // Filter 58 reports the class found for the item, the others repeat the filter: a text item
  // comes back as 62 when asked for with 58, but as 0 when asked for with 0.
  record.item_class = filter == item_class::kEvery ? resolved : filter;
  if (resolved == item_class::kContent) {
    CopyField(record.type, sizeof record.type, type == stored::kTextItem ? "VIM_TEXT" : "VIM_FAX");
  } else if (resolved == item_class::kFile && HoldsMacintoshInfo(list)) {
    CopyField(record.type, sizeof record.type, "TWMAC");
  }
  CopyField(record.title, sizeof record.title, ReadText(list, stored::kTitle, sizeof record.title));
  // The stamp is taken off the copy in the record, after the title was cut to the field, and for
  // file items only.
  if (type == stored::kFileItem) StripTrailingStamp(record.title);
  record.size = ReadLong(list, stored::kItemSize);
  record.item_type = type;
  std::memcpy(out, &record, sizeof record);
  return Status(status::kSuccess);
}

// The engine address selector of a recipient class; 0 for an unknown
// class.
std::uint32_t AddressSelectorOf(std::uint32_t recipient_class) {
  // The selectors are sums of the address kinds IsLocalRecipient knows: 0x3800 is 0x800 + 0x1000 +
  // 0x2000, and 0x20C08 is 0x20000 + 0x800 + 0x400 + 0x8.
  switch (recipient_class) {
    case 97: return 0x418;
    case 10: return 0x3800;
    case 9: return 0x60000;
    case 28: return 0x10000;
    case 267: return 0x20C08;
    default: return 0;
  }
}

// Item 262: 1 for a recipient that is delivered locally.
std::uint16_t IsLocalRecipient(EngineObject* addresses, std::uint32_t kind) {
  // The first group is local whatever its route; the second only when the route length is 0. An
  // unknown kind counts as not local.
  switch (kind) {
    case 0x10: case 0x1000: case 0x40000: case 0x10000: return 1;
    case 0x8: case 0x400: case 0x800: case 0x2000: case 0x20000:
      return ReadWord(addresses, stored::kRouteLength) == 0 ? 1 : 0;
    default: return 0;
  }
}

VimStatus FillRecipientItem(const VimAttrDesc& descriptor, std::uint32_t index, EngineObject* addresses,
                            EngineObject* header, Session* session) {
  // These two checks come before the buffer is looked at, so such selectors get their own status
  // even with a null buffer.
  if (HighWord(descriptor.selector) != 0) return Status(status::kUnknownSelector);
  if (descriptor.selector == 268 || descriptor.selector == 269) return Status(status::kNotSupported);
  if (descriptor.buffer == nullptr) return Status(status::kBadArgument);
  // Each descriptor's buffer is an array with one element for each recipient; `index` is the
  // recipient's place among those delivered in this call.
  void* element = ElementOf(descriptor, index);
  const std::uint32_t kind = ReadLong(addresses, stored::kAddressKind);
  switch (descriptor.selector) {
    case 262: {
      if (descriptor.size != 2) return Status(status::kBufferTooSmall);
      const std::uint16_t local = IsLocalRecipient(addresses, kind);
      std::memcpy(element, &local, sizeof local);
      return Status(status::kSuccess);
    }
    case 53:
    case 75:
    case 261: return WriteNameItem(descriptor.selector, element, descriptor.size, addresses, kind, session);
    case 29:
      if (descriptor.size != 4) return Status(status::kBufferTooSmall);
      return WriteLongElement(element, descriptor.size, 1);
    // The subject is read from the message header, not the address list, so it is the same for
    // every recipient of the call.
    case 30: return WriteTextElement(element, descriptor.size, ReadText(header, stored::kSubject));
    default: return Status(status::kUnknownSelector);
  }
}

}  // namespace

OpenedMessage::OpenedMessage(VimSession* session, const VimRef& reference) : MessageHandle(session, reference) {
  source_.kind = MessageSource::kStoredMessage;
  // The reference is kept as two little-endian 32-bit numbers, the id at 0 and the context at 4.
  StoreLe32(source_.area.data(), reference.id);
  StoreLe32(source_.area.data() + 4, reference.context);
}

OpenedMessage::~OpenedMessage() = default;

EngineObject* OpenedMessage::HeaderObject() { return message(); }

std::uint16_t OpenedMessage::CountAttached() {
  OwnedObject attached(OpenObject(engine_session(), message(), object_type::kAttachedMessages));
  return static_cast<std::uint16_t>(CountEntries(attached.get()));
}

VimStatus OpenedMessage::ReadOpenedMessageHeader(std::uint16_t count, const VimAttrDesc* descriptors) {
  EngineObject* header = HeaderObject();
  if (header == nullptr) return Status(status::kOutOfMemory);
  HeaderSource source{engine_session(), header, false, 0, 0, 0};
  if (Accepts(handle_kind::kReferencedMessage)) {
    EngineObject* list = static_cast<ReferencedMessage*>(this)->AttachedList();
    source.attached_count = static_cast<std::uint16_t>(CountEntries(list) - AttachedPosition());
  } else {
    source.attached_count = CountAttached();
  }
  return FillHeaderItems(source, count, descriptors, 0);
}

VimStatus OpenedMessage::EnumerateMessageItems(std::uint32_t item_class, VimRef* position, std::int32_t skip_count,
                                               VimItemRecord* records, std::uint16_t* entry_count,
                                               std::uint16_t* more) {
  // A referenced message lists the attached messages of its outer message, whatever class is asked
  // for. The outer message is opened afresh for this call, and `outer` must outlive the list
  // opened on it below.
  const bool referenced = Accepts(handle_kind::kReferencedMessage);
  MessageByReference outer;
  EngineObject* base = message();
  if (referenced) {
    outer = OpenMessageFromRecord(engine_session(), source_);
    base = outer.message.get();
  }
  if (base == nullptr) return Status(status::kOutOfMemory);
  const bool attached = referenced || item_class == item_class::kAttached;
  OwnedObject list(
      OpenObject(engine_session(), base, attached ? object_type::kAttachedMessages : object_type::kItems));
  if (list == nullptr) return Status(status::kOutOfMemory);
  EngineObject* entries = list.get();
  // The test reads the entry that `entries` stands on, so the walk and the test must share this
  // one list object.
  QualifyingWalk walk(entries, skip_count, [&] {
    return attached ? AttachedQualifies(item_class) : ItemQualifies(item_class, ReadWord(entries, stored::kItemType));
  });
  VimStatus begun = 0;
  if (referenced && position->id == 0) {
    const std::uint32_t own = static_cast<ReferencedMessage*>(this)->attached_id();
    // Nothing follows the last attached message, so the call succeeds with no records and leaves
    // the position alone. LastEntry moves the list, but BeginAfter finds its place again by id.
    if (LastEntry(entries) == own) {
      *entry_count = 0;
      *more = 0;
      return Status(status::kSuccess);
    }
    // Only the sign of the skip count matters here; its magnitude is not used.
    begun = walk.BeginAfter(own);
  } else if (position->id == 0) {
    begun = walk.BeginAtEnd();
  } else {
    // The position normally names the last entry delivered: a skip count of 1 goes on with the
    // next qualifying entry, 0 delivers the same entry again.
    begun = walk.BeginAt(position->id, true);
  }
  if (begun != 0) return begun;

  // Attached messages asked for by their class come one at a time, however many records the caller
  // has room for; a count of 0 stays 0.
  const std::uint16_t wanted = item_class == item_class::kAttached ? std::min<std::uint16_t>(*entry_count, 1)
                                                                   : *entry_count;
  std::uint16_t delivered = 0;
  VimStatus result = Status(status::kSuccess);
  while (walk.current() != 0 && delivered < wanted) {
    result = FillItemRecord(entries, attached, item_class, walk.current(), &records[delivered]);
    if (result != 0) break;
    // Moved only once the record is filled, so after a failure it still names the last good one.
    // With room for 2 of 5 entries, the call ends with the position on the second, the walk on the
    // third and `more` set to 1.
    position->id = walk.current();
    position->context = 0;
    ++delivered;
    walk.Advance();
  }
  *entry_count = delivered;
  *more = result == 0 && walk.current() != 0 ? 1 : 0;
  return result;
}

VimStatus OpenedMessage::EnumerateMessageRecipients(std::uint32_t recipient_class, VimRef* position,
                                                    std::int32_t skip_count, std::uint16_t count,
                                                    const VimAttrDesc* descriptors, std::uint16_t* entry_count,
                                                    std::uint16_t* more) {
  if (recipient_class == 94) return Status(status::kNotSupported);
  const std::uint32_t selector = AddressSelectorOf(recipient_class);
  // No known class has selector 0, so 0 can stand for an unknown one.
  if (selector == 0) return Status(status::kUnknownSelector);
  EngineObject* header = HeaderObject();
  if (header == nullptr) return Status(status::kOutOfMemory);
  OwnedObject addresses(OpenAddressList(header, selector));
  if (addresses == nullptr) return Status(status::kOutOfMemory);
  ListWalk walk(addresses.get(), skip_count);
  const VimStatus begun = walk.Begin(position->id);
  if (begun != 0) return begun;
  const std::uint16_t wanted = *entry_count;
  std::uint16_t delivered = 0;
  VimStatus result = Status(status::kSuccess);
  for (; walk.current() != 0 && delivered < wanted && result == 0; walk.Advance()) {
    // Recipient number 3 of the call fills element 2 in the buffer of each descriptor.
    for (std::uint16_t i = 0; i < count && result == 0; ++i) {
      result = FillRecipientItem(descriptors[i], delivered, addresses.get(), header, engine_session());
    }
    // Leaving here keeps a failed recipient out of the count and the position, although some of
    // its elements may already be written.
    if (result != 0) break;
    position->id = walk.current();
    position->context = 0;
    ++delivered;
  }
  *entry_count = delivered;
  *more = result == 0 && walk.current() != 0 ? 1 : 0;
  return result;
}

VimStatus OpenedMessage::WriteMessageToFile(const char* path) {
  if (std::strlen(path) > kLongestPath) return Status(status::kBadArgument);
  EngineObject* header = HeaderObject();
  if (header == nullptr) return Status(status::kOutOfMemory);
  Env* env = CurrentEnv();
  // A name beside the path where nothing lies yet; the archive is made
  // there exclusively, for its owner alone.
  std::string beside;
  // Tries the endings .$00 to .$99 and takes the first free name; when all hundred are taken the
  // call fails before anything is written.
  for (int n = 0; n < 100 && beside.empty(); ++n) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".$%02d", n);
    std::string candidate = std::string(path) + suffix;
    if (!env->FileExists(candidate)) beside = candidate;
  }
  if (beside.empty()) return Status(status::kOpenFailure);
  bool written = false;
  {
    // The inner block closes the archive before the file is renamed or deleted.
    OwnedObject archive(OpenObject(engine_session(), nullptr, object_type::kArchive, beside.c_str()));
    written = archive != nullptr && AddFromObject(archive.get(), header, 0, nullptr) == err::kOk;
  }
  if (written && env->Rename(beside, path) == kDosOk) return Status(status::kSuccess);
  // Reached when the archive could not be filled or the rename failed; the file beside the path
  // must not stay behind.
  if (env->FileExists(beside)) env->Delete(beside);
  return Status(status::kOpenFailure);
}

ReferencedMessage::ReferencedMessage(OpenedMessage& outer, std::uint32_t attached_id)
    : OpenedMessage(outer.session(), WithoutMessage{}), attached_id_(attached_id) {
  // An attached message's own source is already that of the outermost message, so a handle opened
  // from it searches the same attached-message list.
  source_ = outer.source();
  outer_ = OpenMessageFromRecord(engine_session(), source_);
  if (outer_.message != nullptr) {
    attached_.reset(OpenObject(engine_session(), outer_.message.get(), object_type::kAttachedMessages));
  }
  // Also covers an outer message that did not open, since the list then stays null.
  if (attached_ == nullptr) {
    set_construction_status(Status(status::kBadArgument));
    return;
  }
  const std::uint32_t count = CountEntries(attached_.get());
  std::uint32_t passed = 0;
  std::uint32_t at = FirstEntry(attached_.get());
  // The count bounds the search, so a chain that runs in a circle ends it. The check after the
  // loop also refuses an id of 0.
  while (at != 0 && at != attached_id && passed < count) {
    at = NextEntry(attached_.get());
    ++passed;
  }
  if (at == 0 || at != attached_id) {
    set_construction_status(Status(status::kBadArgument));
    return;
  }
  // Of five entries the first gets 5 and the last gets 1.
  position_ = static_cast<std::uint16_t>(count - passed);
}

ReferencedMessage::~ReferencedMessage() {
  // The lists stand on the outer message: they go first.
  view_.reset();
  attached_.reset();
}

// Goes from the inside out: the view stands on the list, the list on the outer message. release()
// empties each owner first, so the destructor has nothing left to close a second time.
void ReferencedMessage::Close() {
  CloseObject(view_.release());
  CloseObject(attached_.release());
  CloseObject(outer_.message.release());
  CloseObject(outer_.container.release());
  OpenedMessage::Close();
}

// Puts the shared list back on this message at every call, so callers need not care where earlier
// use left it. The list stays owned by the handle.
EngineObject* ReferencedMessage::AttachedList() {
  if (attached_ == nullptr || PositionOnId(attached_.get(), attached_id_) == 0) return nullptr;
  return attached_.get();
}

// Replaces the view at every call, so a pointer from an earlier call is no longer valid.
// FirstEntry puts the new view on its entry before attributes are read from it.
EngineObject* ReferencedMessage::HeaderObject() {
  view_.reset();
  EngineObject* list = AttachedList();
  if (list == nullptr) return nullptr;
  view_.reset(OpenObject(engine_session(), list, object_type::kAuthor));
  if (view_ != nullptr) FirstEntry(view_.get());
  return view_.get();
}

FileMessage::FileMessage(VimSession* session, const char* path) : OpenedMessage(session, WithoutMessage{}) {
  source_.kind = MessageSource::kMessageFile;
  // Takes at most one character less than the area holds. A longer path has a character other than
  // zero at `length`, and is refused below instead of being used cut short.
  const std::size_t length = strnlen(path, source_.area.size() - 1);
  std::memcpy(source_.area.data(), path, length);
  // The file is only read: nothing is made where there is none.
  if (path[length] != 0) {
    set_construction_status(Status(status::kOpenFailure));
    return;
  }
  OwnedObject archive(OpenExistingArchive(engine_session(), path));
  // FirstEntry both refuses an empty archive and puts it on its one message. The handle takes the
  // archive over only after that, so a failed construction leaves it without a message.
  if (archive == nullptr || FirstEntry(archive.get()) == 0) {
    set_construction_status(Status(status::kOpenFailure));
    return;
  }
  set_message(std::move(archive));
}

}  // namespace po::vim
