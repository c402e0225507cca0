/*
 * Serves an application's view of the stored mail: listing messages and folders, marking, removing
 * and filing messages, and answering whether new mail came. An enumeration turns its selector into
 * the inbox or a folder title, opens that container and its message list, and lets a
 * QualifyingWalk stop at entries that pass a MessageFilter while FillHeaderItems writes each one
 * out. Enumerating, marking, removing and filing open their own engine objects and drop them on
 * return. The new-mail check keeps the inbox and its list open instead, and GetUnreadCount relies
 * on that inbox.
 */
#include "vim/message_container.h"

#include <cstring>
#include <string>

#include "engine/base/text_helpers.h"
#include "vim/address_book.h"
#include "vim/configured_names.h"
#include "vim/engine_wrappers.h"
#include "vim/header_items.h"
#include "vim/list_walk.h"
#include "vim/message_reference.h"
#include "vim/qualifying_walk.h"
#include "vim/stored_message_codes.h"
#include "vim/vim_date.h"

namespace po::vim {
namespace {

VimStatus Status(std::uint16_t code) { return MakeVimStatus(code); }

namespace selector {
inline constexpr std::uint32_t kDateRange = 19;
inline constexpr std::uint32_t kDrafts = 23;
inline constexpr std::uint32_t kAuthor = 34;
inline constexpr std::uint32_t kAll = 58;
inline constexpr std::uint32_t kPriority = 71;
inline constexpr std::uint32_t kReceipt = 79;
inline constexpr std::uint32_t kMessageLog = 83;
inline constexpr std::uint32_t kSubject = 91;
inline constexpr std::uint32_t kType = 98;
inline constexpr std::uint32_t kFolder = 256;
}  // namespace selector

// Message types of the type filter: 0 any.
enum MessageType : int { kAnyType = 0, kReceiptType = 1, kReportType = 2, kMailType = 3 };

// These are answered with kNotSupported instead of kUnknownSelector. EnumerateMessages asks this
// before it looks for a folder or inbox selector, so a number added here shuts off a selector that
// is otherwise served.
bool IsUnservedSelector(std::uint32_t s) {
  switch (s) {
    case 15: case 20: case 21: case 27: case 40: case 42: case 57: case 60: case 74: case 78: case 82: case 84:
    case 100: return true;
    default: return false;
  }
}

// kDrafts, kMessageLog and kFolder are absent because they choose a folder by title. A new inbox
// selector must be listed here or the enumeration refuses it, and also in NeedsValue when its test
// reads the value.
bool IsInboxSelector(std::uint32_t s) {
  switch (s) {
    case selector::kDateRange: case selector::kAuthor: case selector::kAll: case selector::kPriority:
    case selector::kReceipt: case selector::kSubject: case selector::kType: return true;
    default: return false;
  }
}

std::string Upper(std::string text) {
  // The cast to unsigned char keeps bytes from 0x80 up from arriving as negative numbers where
  // char is signed.
  for (char& c : text) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
  return text;
}

// The type the first 8 characters of `value` name (ASCII case does not
// count); -1 for none.
int TypeOfText(const char* value) {
  // kTexts and kTypes are paired by index, so an entry goes into both at the same place and the
  // loop bound grows with them.
  static constexpr const char* kTexts[] = {"VIM_RTRC", "VIM_NDLR", "VIM_MAIL"};
  static constexpr int kTypes[] = {kReceiptType, kReportType, kMailType};
  // At most 8 characters are read, so a value of 8 or more needs no terminator, and a longer one
  // is judged by its beginning: "vim_mail2" is cut to "VIM_MAIL" and gives kMailType. A shorter
  // one such as "VIM" matches none.
  const std::string wanted = Upper(std::string(value, strnlen(value, 8)));
  for (int i = 0; i < 3; ++i) {
    if (wanted == kTexts[i]) return kTypes[i];
  }
  return -1;
}

int TypeOfMessage(Session* session, EngineObject* list) {
  const char* text = MessageTypeText(session, list);
  return TypeOfText(text);
}

// The two sides number priorities differently: engine 0 pairs with value 1, engine 1 with value 0,
// and 2 with 2. An engine priority above 2 passes whatever value is asked for.
bool PriorityPasses(std::uint16_t engine_priority, std::uint16_t value) {
  switch (engine_priority) {
    case 0: return value == 1;
    case 1: return value == 0;
    case 2: return value == 2;
    default: return true;
  }
}

// What a message must be to be delivered.
struct MessageFilter {
  std::uint32_t selector = selector::kAll;
  // Borrowed from the caller of the enumeration and read again for every message tested, so it
  // must stay valid until the walk is over.
  const void* value = nullptr;
  // The author and subject selectors: their text, upper-cased once for
  // every message it is compared with.
  std::string upper_text;
  int type = kAnyType;
  bool unread_only = false;
};

// The tests read the entry the list stands on, so the list must already be positioned on the
// candidate message.
bool SelectorPasses(const MessageFilter& filter, EngineObject* list) {
  switch (filter.selector) {
    case selector::kDateRange: {
      VimDate range[2];
      // The value is two VimDate records in a row, first the lower bound and then the upper. They
      // are copied out because an untyped pointer promises no alignment. Both ends count as inside
      // the range.
      std::memcpy(range, filter.value, sizeof range);
      VimDate date;
      ReadMessageDate(list, &date);
      return CompareVimDates(&range[0], &date) <= 0 && CompareVimDates(&date, &range[1]) <= 0;
    }
    case selector::kAuthor:
      // The author must match as a whole, while the subject selector below is content with the
      // text anywhere in the subject.
      return Upper(ReadText(list, stored::kAuthor)) == filter.upper_text;
    case selector::kPriority: {
      std::uint16_t wanted = 0;
      std::memcpy(&wanted, filter.value, sizeof wanted);
      return PriorityPasses(ReadWord(list, stored::kPriority), wanted);
    }
    case selector::kReceipt: {
      std::uint16_t wanted = 0;
      std::memcpy(&wanted, filter.value, sizeof wanted);
      // The words are compared for equality, not as true or false: a stored 2 does not pass for a
      // wanted 1.
      return ReadWord(list, stored::kReceiptWanted) == wanted;
    }
    case selector::kSubject:
      return Upper(ReadText(list, stored::kSubject)).find(filter.upper_text) != std::string::npos;
    // kAll and the folder selectors set no condition here. kType also lands here, as its test is
    // made in Qualifies through filter.type.
    default: return true;
  }
}

bool Qualifies(const MessageFilter& filter, Session* session, EngineObject* list) {
  if (!SelectorPasses(filter, list)) return false;
  if (filter.type != kAnyType && TypeOfMessage(session, list) != filter.type) return false;
  // Only bit 0 of the read mark tells that a message was read; the other bits are ignored.
  if (filter.unread_only && (ReadWord(list, stored::kReadMark) & 1) != 0) return false;
  return true;
}

// Selectors whose value the test reads.
bool NeedsValue(std::uint32_t s) {
  // kFolder needs a value too, but a null title has already been answered with kNoMatch by the
  // time this is asked.
  return s == selector::kDateRange || s == selector::kAuthor || s == selector::kPriority ||
         s == selector::kReceipt || s == selector::kSubject || s == selector::kType;
}

}  // namespace

MessageContainer::MessageContainer(VimSession* session) : session_(session) {
  // The order matters: first_check_pending_ is still false during this call, so the inbox is
  // really opened and checked. Were it set before, the call would only hand back the initial
  // first_flag_ and leave inbox_ null.
  construction_status_ = CheckNewMail(&first_flag_);
  first_check_pending_ = true;
}

MessageContainer::~MessageContainer() {
  inbox_messages_.reset();
  inbox_.reset();
}

// On entry entry_count is the room in the caller's elements, on return the number filled. position
// moves to the last message delivered, so passing it back goes on from there. An error found
// before the walk starts leaves entry_count, more and position as they were.
VimStatus MessageContainer::EnumerateMessages(VimRef* position, std::int32_t skip_count,
                                              std::uint16_t descriptor_count, const VimAttrDesc* descriptors,
                                              std::uint16_t* entry_count, std::uint32_t selector,
                                              const void* selector_value, std::uint32_t flags, std::uint16_t* more) {
  // Served selectors all fit the low 16 bits, the largest being kFolder with 256.
  if (HighWord(selector) != 0) return Status(status::kUnknownSelector);
  if (IsUnservedSelector(selector)) return Status(status::kNotSupported);
  const char* folder_title = nullptr;
  if (selector == selector::kDrafts) {
    folder_title = ConfiguredNameText(ConfiguredName::kDrafts);
  } else if (selector == selector::kMessageLog) {
    folder_title = ConfiguredNameText(ConfiguredName::kMessageLog);
  } else if (selector == selector::kFolder) {
    folder_title = static_cast<const char*>(selector_value);
    if (folder_title == nullptr || folder_title[0] == 0) return Status(status::kNoMatch);
  } else if (!IsInboxSelector(selector)) {
    return Status(status::kUnknownSelector);
  }
  // The selector alone decides the folder, so a position may carry only a message id; a nonzero
  // context is refused.
  if (position->context != 0) return Status(status::kBadArgument);
  if (NeedsValue(selector) && selector_value == nullptr) return Status(status::kBadArgument);

  MessageFilter filter;
  filter.selector = selector;
  filter.value = selector_value;
  filter.unread_only = flags == 1;
  if (selector == selector::kAuthor || selector == selector::kSubject) {
    // Reads up to the terminating zero, so author and subject values must be zero-terminated,
    // unlike an 8-character type text.
    filter.upper_text = Upper(static_cast<const char*>(selector_value));
  }
  if (selector == selector::kType) {
    filter.type = TypeOfText(static_cast<const char*>(selector_value));
    // A type text that names no known type is no error: it simply selects no message, and the
    // answer is an empty, finished enumeration.
    if (filter.type < 0) {
      *entry_count = 0;
      *more = 0;
      return Status(status::kSuccess);
    }
  }

  // The container the messages lie in: the inbox, or the folder list on
  // the folder.
  std::uint32_t folder_id = 0;
  // Declared before the message list that is opened under it, so that on return the list is
  // destroyed first.
  OwnedObject container;
  if (folder_title == nullptr) {
    container.reset(OpenObject(engine(), nullptr, object_type::kInbox));
    if (container == nullptr) return Status(status::kOutOfMemory);
    FirstEntry(container.get());
  } else {
    container.reset(OpenObject(engine(), nullptr, object_type::kFolders));
    if (container == nullptr) return Status(status::kOutOfMemory);
    // The search leaves the folder list standing on the folder found. Both the id read below and
    // the message list opened under this container depend on that position.
    if (FindEntryTranslated(container.get(), stored::kTitle, folder_title, find_mode::kExact) == 0) {
      return Status(status::kNoMatch);
    }
    if (GetAttribute(container.get(), kRecordIdAttribute, &folder_id, sizeof folder_id) != err::kOk) {
      return Status(status::kFailure);
    }
  }
  OwnedObject list(OpenObject(engine(), container.get(), object_type::kMessages));
  if (list == nullptr) return Status(status::kOutOfMemory);

  Session* session = engine();
  EngineObject* messages = list.get();
  // The lambda holds references to filter, session and messages, so all three must outlive the
  // walk.
  QualifyingWalk walk(messages, skip_count, [&] { return Qualifies(filter, session, messages); });
  VimStatus begun = 0;
  // Id 0 asks for a new enumeration, which starts at the end of the refreshed list. Any other id
  // resumes at that message.
  if (position->id == 0) {
    RefreshObject(messages);
    begun = walk.BeginAtEnd();
  } else {
    // The second argument is false only when the position is the message delivered last and a skip
    // is asked for. With last_returned_ 40, id 40 and skip 1 give false, while id 40 with skip 0,
    // or id 37 with skip 1, give true.
    begun = walk.BeginAt(position->id, !(position->id == last_returned_ && skip_count != 0));
  }
  if (begun != 0) return begun;

  // Taken before entry_count is overwritten with the number delivered. With 0 wanted nothing is
  // filled, yet more still tells whether a message qualifies.
  const std::uint16_t wanted = *entry_count;
  std::uint16_t delivered = 0;
  VimStatus result = Status(status::kSuccess);
  HeaderSource source{session, messages, true, 0, folder_id, 0};
  while (walk.current() != 0 && delivered < wanted) {
    source.message_id = walk.current();
    result = FillHeaderItems(source, descriptor_count, descriptors, delivered);
    // Leaving before the position moves keeps it on the last message filled completely. If the
    // third of five fails, the caller gets the error, a count of 2, the position of the second
    // message and more 0.
    if (result != 0) break;
    last_returned_ = walk.current();
    position->id = walk.current();
    ++delivered;
    // Advancing last means that after the loop current() is the first qualifying message not
    // delivered, which is what more is set from.
    walk.Advance();
  }
  *entry_count = delivered;
  *more = result == 0 && walk.current() != 0 ? 1 : 0;
  return result;
}

VimStatus MessageContainer::EnumerateFolderNames(std::uint32_t* position, std::int32_t skip_count,
                                                 std::uint16_t element_size, void* elements,
                                                 std::uint16_t* entry_count, std::uint16_t* more) {
  OwnedObject folders(OpenObject(engine(), nullptr, object_type::kFolders));
  if (folders == nullptr) return Status(status::kOutOfMemory);
  ListWalk walk(folders.get(), skip_count);
  const VimStatus begun = walk.Begin(*position);
  if (begun != 0) return begun;
  const std::uint16_t wanted = *entry_count;
  std::uint16_t delivered = 0;
  for (; walk.current() != 0 && delivered < wanted; walk.Advance()) {
    const std::string title = ReadText(folders.get(), stored::kTitle);
    // The terminating zero must fit as well: elements of 20 bytes take titles of up to 19
    // characters. A longer title leaves its element unwritten, but is counted and stepped past
    // like the others.
    if (title.size() < element_size) {
      // Elements lie element_size bytes apart. The index is widened first because two 16-bit
      // factors would be multiplied as int, where 50000 * 50000 overflows.
      std::memcpy(static_cast<char*>(elements) + static_cast<std::size_t>(delivered) * element_size, title.c_str(),
                  title.size() + 1);
    }
    *position = walk.current();
    ++delivered;
  }
  *entry_count = delivered;
  *more = walk.current() != 0 ? 1 : 0;
  return Status(status::kSuccess);
}

VimStatus MessageContainer::MarkMessageRead(const VimRef& reference) {
  MessageByReference opened;
  const VimStatus found = OpenMessageByReference(engine(), reference.context, reference.id, &opened);
  if (found != 0) return found;
  // The whole word is replaced by 1, which sets the bit that the unread filter and the new-mail
  // check look at.
  const std::uint16_t read = 1;
  return MapEngineStatus(SetAttribute(opened.message.get(), stored::kReadMark, &read));
}

bool MessageContainer::IsKeptFolder(std::uint32_t folder_id) const {
  for (ConfiguredName name : {ConfiguredName::kDrafts, ConfiguredName::kMessageLog, ConfiguredName::kTrash}) {
    std::uint32_t id = 0;
    // The titles are looked up afresh on each call, and with create false, so asking never makes a
    // folder. A configured folder that does not exist matches nothing.
    if (FolderIdByName(engine(), ConfiguredNameText(name), &id, false) == 0 && id == folder_id) return true;
  }
  return false;
}

VimStatus MessageContainer::RemoveMessage(const VimRef& reference, const char* folder_name) {
  if (folder_name != nullptr) {
    std::uint32_t id = 0;
    if (FolderIdByName(engine(), folder_name, &id, false) != 0 || id != reference.context) {
      return Status(status::kBadArgument);
    }
  }
  MessageByReference opened;
  const VimStatus found = OpenMessageByReference(engine(), reference.context, reference.id, &opened);
  if (found != 0) return found;
  const EngineError deleted = DeleteEntry(opened.message.get());
  if (deleted != err::kOk) return MapEngineStatus(deleted);
  // Counted while the list is still open; the answer decides below whether the folder goes too.
  const bool emptied = CountEntries(opened.message.get()) == 0;
  // The list stands on the folder entry, so it is closed before that entry may be deleted.
  opened.message.reset();
  // An ordinary folder disappears with its last message. The inbox (context 0) and the kept
  // folders stay. The kept-folder test comes last because it opens the folder list for each name.
  if (!emptied || reference.context == 0 || IsKeptFolder(reference.context)) return Status(status::kSuccess);
  // The folder entry must be the current one before it is deleted. If it can no longer be found,
  // the message is gone all the same and the call succeeds.
  if (PositionOnId(opened.container.get(), reference.context) == 0) return Status(status::kSuccess);
  return MapEngineStatus(DeleteEntry(opened.container.get()));
}

VimStatus MessageContainer::FileInto(const VimRef& reference, const char* destination, bool move) {
  // The message is found first, so that a bad reference makes no folder.
  MessageByReference source;
  const VimStatus found = OpenMessageByReference(engine(), reference.context, reference.id, &source);
  if (found != 0) return found;
  std::uint32_t folder_id = 0;
  // A destination that does not exist is created.
  const VimStatus folder = FolderIdByName(engine(), destination, &folder_id, true);
  if (folder != 0) return folder;
  MessageByReference target;
  // Message id 0 opens the destination's list without looking for a message in it.
  const VimStatus opened = OpenMessageByReference(engine(), folder_id, 0, &target);
  if (opened != 0) return opened;
  const EngineError filed = move ? MoveMessage(target.message.get(), source.message.get(), 0, nullptr)
                                 : AddFromObject(target.message.get(), source.message.get(), 0, nullptr);
  return MapEngineStatus(filed);
}

VimStatus MessageContainer::CopyMessage(const VimRef& reference, const char* destination) {
  return FileInto(reference, destination, false);
}

VimStatus MessageContainer::MoveMessageTo(const VimRef& reference, const char* destination) {
  return FileInto(reference, destination, true);
}

VimStatus MessageContainer::CheckNewMail(std::uint16_t* flag) {
  if (first_check_pending_) {
    // The check the container made when it was opened answers the first
    // query.
    first_check_pending_ = false;
    *flag = first_flag_;
    return Status(status::kSuccess);
  }
  *flag = 0;
  if (inbox_ == nullptr) {
    inbox_.reset(OpenObject(engine(), nullptr, object_type::kInbox));
    if (inbox_ == nullptr) return Status(status::kOutOfMemory);
    FirstEntry(inbox_.get());
    inbox_messages_.reset(OpenObject(engine(), inbox_.get(), object_type::kMessages));
    if (inbox_messages_ == nullptr) return Status(status::kOutOfMemory);
    // Marks where the list ends now; later checks look only at entries with a higher id. This
    // first check instead raises the flag for any unread mail in the inbox.
    newest_seen_ = LastEntry(inbox_messages_.get());
    *flag = ReadWord(inbox_.get(), stored::kUnreadCount) != 0 ? 1 : 0;
    return Status(status::kSuccess);
  }
  EngineObject* list = inbox_messages_.get();
  if (RefreshObject(list) == 0) return Status(status::kSuccess);
  const std::uint32_t last = LastEntry(list);
  if (last == newest_seen_) return Status(status::kSuccess);
  const std::uint32_t count = CountEntries(list);
  std::uint32_t steps = 0;
  // Goes back from the end until it meets an id already seen. With newest_seen_ 40 and entries 38,
  // 40, 43, 45 it looks at 45 and 43 and stops at 40. The step bound ends the walk even if the
  // links should run in a circle.
  for (std::uint32_t at = last; at != 0 && at > newest_seen_ && steps <= count; at = PreviousEntry(list), ++steps) {
    if ((ReadWord(list, stored::kReadMark) & 1) == 0) {
      *flag = 1;
      break;
    }
  }
  // Set whether or not the flag was raised, so the same messages are not reported twice. It may
  // also go down: when 45 is removed and 43 is last, later mail is measured against 43.
  newest_seen_ = last;
  return Status(status::kSuccess);
}

VimStatus MessageContainer::GetUnreadCount(std::uint32_t* count) {
  // The inbox is opened by the check in the constructor, so null here means that opening failed.
  if (inbox_ == nullptr) return Status(status::kOutOfMemory);
  // The inbox object stays open between calls, so it is reloaded before its count is read.
  ReloadObject(inbox_.get());
  *count = ReadWord(inbox_.get(), stored::kUnreadCount);
  return Status(status::kSuccess);
}

}  // namespace po::vim
