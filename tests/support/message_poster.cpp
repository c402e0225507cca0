/*
 * Composes test messages through the engine's own lists, sends them or saves them as drafts, and
 * reads stored records back into plain structs. PostMessage fills one record step by step; the
 * first error is kept, and items, attachment and storing are reached only while there is none. A
 * carried source message has its reference count raised during composing, and each path out of
 * PostMessage after that gives it back. Reading starts from FolderMessages or BoardMessages, whose
 * slot and sequence pairs can be passed on to ReadMessageContent.
 */
#include "tests/support/message_poster.h"

#include <algorithm>
#include <memory>

#include "engine/flat/flat_api.h"
#include "engine/files/db_header.h"
#include "engine/lists/folder.h"
#include "engine/lists/titled_record.h"
#include "engine/session/session.h"
#include "messages/delivery/delivery.h"
#include "messages/delivery/send_message.h"
#include "messages/lists/message_link.h"
#include "messages/lists/par_list.h"
#include "messages/record/field_code.h"
#include "messages/items/for_seg.h"
#include "messages/items/item.h"
#include "messages/items/seg.h"
#include "messages/record/head_buf.h"
#include "messages/record/stream_entry.h"
#include "tests/support/record_message.h"

namespace po::test {
namespace {

constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kNameFirstLast = MakeAttribute(kAttrText, 38);

// Lets a unique_ptr end an engine object with CloseObject, so early returns need no cleanup of
// their own. Locals are destroyed in reverse order, so a list opened on a message or on another
// list must be declared after its parent to be closed first.
struct ObjectCloser {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using Object = std::unique_ptr<EngineObject, ObjectCloser>;

// The address field a recipient of `kind` is named by.
std::uint32_t FieldCodeOfRecipient(std::uint32_t kind) {
  // Only folders and boards have a field code set here; other kinds serve as their own code, so a
  // Cc recipient of kind 0x800 is written as field 0x800.
  switch (kind) {
    case recipient_kind::kOwnFolder: return 0x100;
    case recipient_kind::kBoard: return 0x200;
    default: return kind;
  }
}

// Positions a cursor of `type` on the record named `name`; the text the
// address field shows. Empty when there is none.
std::string Position(Session* session, Object& cursor, std::uint32_t kind, const std::string& name) {
  const ObjectType type = kind == recipient_kind::kOwnFolder ? object_type::kFolders
                          : kind == recipient_kind::kBoard   ? object_type::kBulletinBoards
                                                             : object_type::kDirectory;
  // The cursor belongs to the caller because it must stay on the found record: PostMessage hands
  // it to AddFromObject and, for a repeated name, to the recipient list. On an empty result it may
  // still be open but is not to be used.
  cursor.reset(OpenObject(session, nullptr, type));
  if (!cursor || FindEntry(cursor.get(), kTitle, name.c_str(), find_mode::kExact) == 0) return "";
  // Folders and boards are shown by the title they were searched by. A directory entry is searched
  // by its stored name but shown by another attribute, so the two texts may differ.
  if (type != object_type::kDirectory) return name;
  char shown[128] = {};
  if (GetAttribute(cursor.get(), kNameFirstLast, shown, sizeof shown) != 0) return "";
  return shown;
}

// The zeroed buffer makes a field that GetSpecial leaves unwritten come back as an empty string.
std::string Text(HeadBuf& record, std::uint32_t code) {
  char text[128] = {};
  record.GetSpecial(code, text, sizeof text, 0);
  return text;
}

// Leaves container at 0; FolderMessages and BoardMessages set it on the element they have just
// pushed.
HeldMessage Held(Session* session, std::uint32_t link, std::uint16_t flags, std::uint32_t slot,
                 std::uint32_t sequence) {
  HeldMessage held{link, flags, slot, sequence, "", "", 0};
  HeadBuf record(session, slot, sequence);
  held.subject = Text(record, field_code::kSubjectText);
  held.author = Text(record, field_code::kAuthorText);
  held.references = record.header().reference_count;
  return held;
}

// Walks the chain whose first link is stored at head and returns the first record with exactly
// this title, or 0. A stored title may count a closing NUL in its length, so one is dropped before
// the comparison; otherwise "Inbox" would not equal its six-byte stored form.
DBP FindTitled(TitledFile& file, DBP head, const std::string& title) {
  for (DBP at = file.ReadLong(head); at != 0; at = file.ReadLong(at + titled_field::kNext)) {
    const std::uint16_t length = file.ReadWord(at + titled_field::kTitleLength);
    std::string stored = file.ReadText(file.ReadLong(at + titled_field::kTitle), length);
    if (!stored.empty() && stored.back() == '\0') stored.pop_back();
    if (stored == title) return at;
  }
  return 0;
}

// Writing and reading back share this unit, because ReadAll has to undo the transposition over the
// same stretches of bytes that WriteItemStream put through it.
constexpr std::uint32_t kUnit = 512;
constexpr std::uint16_t kTextAttributes = 1;
constexpr std::uint16_t kTextAttributeClass = 23;
constexpr std::uint16_t kBodyClass = 1;

// Makes the stream `sub_stream` of the list's item and writes `content`
// into it in 512-byte units through the column transposition.
EngineError WriteItemStream(Seg& streams, std::uint16_t sub_stream, std::uint16_t type, std::uint16_t class_word,
                            const std::string& content) {
  // Add comes first because the type and class word are then set on the entry it made current.
  if (streams.Add(nullptr, sub_stream, nullptr) != err::kOk) return err::kFailure;
  StreamEntry entry(streams.CurrentEntryField());
  entry.set_item_type(type);
  entry.set_class_word(class_word);
  // Content of 1200 bytes goes out as 512, 512 and 176. Empty content skips the loop, which still
  // leaves an entry with its type and class word, as the attribute stream of a text item needs.
  for (std::size_t at = 0; at < content.size(); at += kUnit) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kUnit, content.size() - at));
    if (streams.WriteStream(n, content.data() + at, true) != n) return err::kFailure;
  }
  return streams.FlushStream();
}

EngineError AddItems(Session* session, EngineObject& message, const std::vector<MessageItem>& items) {
  Object list(OpenObject(session, &message, object_type::kItems));
  if (!list) return err::kFailure;
  for (const MessageItem& item : items) {
    // The new entry becomes the list's current one, and the streams opened on the list next are
    // those of this item. An error on a later item leaves the earlier ones in the message, so the
    // caller must drop the whole message.
    if (const EngineError added = AddNamedEntry(list.get(), item.title.c_str()); added != err::kOk) return added;
    Object streams(OpenObject(session, list.get(), object_type::kContentStreams));
    // The cast of a null pointer is null, so one test covers both a failed open and an object of
    // another type.
    auto* seg = dynamic_cast<Seg*>(streams.get());
    if (seg == nullptr) return err::kFailure;
    if (item.type == item_type::kText &&
        WriteItemStream(*seg, kTextAttributes, item_type::kText, kTextAttributeClass, "") != err::kOk) {
      return err::kFailure;
    }
    if (WriteItemStream(*seg, 0, item.type, kBodyClass, item.content) != err::kOk) return err::kFailure;
  }
  return err::kOk;
}

// Carries `stored` inside the message as a forward carries its source: the
// record holds it as its source record, with a stored reference that keeps
// it alive until the carrier is stored (GiveBackSource).
EngineError Attach(Session* session, EngineObject& message, HeadBuf& record, const StoredMessage& stored) {
  // The order matters. Loading comes first, so an unreadable source gets no reference; the source
  // is set on the record right after its count is raised, because GiveBackSource finds it only
  // there. A failure further down is then evened out by PostMessage.
  auto source = std::make_shared<HeadBuf>(session, stored.slot, stored.sequence);
  if (!source->LoadAll()) return err::kMessageUnreadable;
  if (const EngineError raised = source->AdjustRefCount(1); raised != err::kOk) return raised;
  record.set_source_record(source);
  Object attached(OpenObject(session, &message, object_type::kAttachedMessages));
  auto* list = dynamic_cast<ForSeg*>(attached.get());
  if (list == nullptr || list->Add(nullptr, 0, nullptr) != err::kOk) return err::kFull;
  StreamEntry(list->CurrentEntryField()).set_length(source->LoadedLength());
  return err::kOk;
}

// Does nothing when no source is set, so PostMessage can call it whether or not something was
// attached. Clearing the source keeps a second call from lowering the count twice.
void GiveBackSource(HeadBuf& record) {
  if (const std::shared_ptr<HeadBuf> source = record.source_record()) {
    source->AdjustRefCount(-1);
    record.set_source_record(nullptr);
  }
}

// Reads until a call returns 0. Only the bytes received are appended, since the last chunk may be
// shorter than the unit and the buffer still holds older data behind it.
std::string ReadAll(Seg& streams, std::uint32_t unit, bool scrambled) {
  std::string bytes;
  std::string chunk(unit, '\0');
  while (const std::uint32_t got = streams.ReadStream(unit, chunk.data(), scrambled)) bytes.append(chunk, 0, got);
  return bytes;
}

ReadItem ReadCurrentItem(Session* session, EngineObject& items) {
  ReadItem item;
  char title[128] = {};
  if (GetAttribute(&items, kTitle, title, sizeof title) == err::kOk) item.title = title;
  GetAttribute(&items, kAttrItemType, &item.type, sizeof item.type);
  GetAttribute(&items, kAttrItemSize, &item.size, sizeof item.size);
  Object streams(OpenObject(session, &items, object_type::kContentStreams));
  auto* seg = dynamic_cast<Seg*>(streams.get());
  // Without a stream list the loop starts at id 0 and ends at once, giving an item with no
  // streams.
  for (std::uint32_t id = seg != nullptr ? FirstEntry(seg) : 0; id != 0; id = NextEntry(seg)) {
    const StreamEntry entry(seg->CurrentEntryField());
    ReadStream stream{entry.sub_stream(), entry.class_word(), ""};
    // Raw text (sub-stream -1) is stored without the transposition.
    stream.bytes = ReadAll(*seg, kUnit, entry.sub_stream() != 0xFFFF);
    item.streams.push_back(stream);
  }
  return item;
}

// Lists the items below the message's current position; ReadMessageContent passes the
// attached-message list itself to get the titles inside the carried message it stands on.
std::vector<std::string> ItemTitles(Session* session, EngineObject& message) {
  std::vector<std::string> titles;
  Object items(OpenObject(session, &message, object_type::kItems));
  for (std::uint32_t id = FirstEntry(items.get()); id != 0; id = NextEntry(items.get())) {
    char title[128] = {};
    GetAttribute(items.get(), kTitle, title, sizeof title);
    titles.push_back(title);
  }
  return titles;
}

}  // namespace

EngineError AddMessageItems(Session* session, EngineObject& message, const std::vector<MessageItem>& items) {
  return AddItems(session, message, items);
}

MessageContent ReadMessageContent(Session* session, std::uint32_t slot, std::uint32_t sequence) {
  MessageContent content;
  RecordMessage message(session, slot, sequence);
  // A record that loads but has no length counts as unreadable too.
  if (message.record()->Load() == 0 || message.record()->LoadedLength() == 0) {
    content.error = err::kMessageUnreadable;
    return content;
  }
  Object items(OpenObject(session, &message, object_type::kItems));
  for (std::uint32_t id = FirstEntry(items.get()); id != 0; id = NextEntry(items.get())) {
    content.items.push_back(ReadCurrentItem(session, *items));
  }
  Object attached(OpenObject(session, &message, object_type::kAttachedMessages));
  auto* list = dynamic_cast<ForSeg*>(attached.get());
  for (std::uint32_t id = list != nullptr ? FirstEntry(list) : 0; id != 0; id = NextEntry(list)) {
    ReadAttached carried;
    if (const std::shared_ptr<HeadBuf> record = list->GetRecord()) {
      carried.subject = Text(*record, field_code::kSubjectText);
      carried.item_titles = ItemTitles(session, *list);
    } else {
      // The error is noted but the loop goes on, so the stored bytes of this entry and the entries
      // after it are still returned; its subject and titles stay empty.
      content.error = err::kMessageUnreadable;
    }
    carried.stored_bytes = ReadAll(*list, 4096, false);
    content.attached.push_back(carried);
  }
  return content;
}

PostedMessage PostMessage(Session* session, const MessageToPost& plan) {
  PostedMessage posted;
  RecordMessage message(session);
  HeadBuf& record = *message.record();
  // Keeps the first error and ignores later ones. Passing kOk changes nothing, which is why
  // results can be handed in unchecked below.
  auto refuse = [&](EngineError error) {
    if (posted.error == err::kOk) posted.error = error;
  };
  if (!record.AppendField(field_code::kSubjectText, plan.subject.c_str())) refuse(err::kFull);
  if (plan.priority != 0) {
    // The field is written from a 16-bit word, so the int is narrowed before its address is taken.
    const auto priority = static_cast<std::uint16_t>(plan.priority);
    if (!record.AppendField(field_code::kPriority, &priority)) refuse(err::kFull);
  }
  if (plan.receipt && !record.AppendField(field_code::kReceiptWanted, nullptr)) refuse(err::kFull);
  const std::string author = session->GetUserDisplayName();
  if (!record.AppendField(field_code::kAuthorText, author.c_str())) refuse(err::kFull);

  // Addressed through the message's recipient list, which resolves each
  // name and keeps the recipient list in step.
  Object addresses(OpenObject(session, &message, object_type::kRecipients));
  for (const MessageRecipient& to : plan.recipients) {
    Object cursor;
    const std::string shown = Position(session, cursor, to.kind, to.name);
    // An unknown name does not end the loop: the remaining names are still tried, but the message
    // will not be stored.
    if (shown.empty() || !addresses) {
      refuse(err::kUnknownUser);
      continue;
    }
    const EngineError added = AddFromObject(addresses.get(), cursor.get(), FieldCodeOfRecipient(to.kind), nullptr);
    if (added == err::kDuplicateName) {
      // The address list refuses a name twice; another station's program
      // may still write it, so such a record is made directly.
      if (!record.AppendField(FieldCodeOfRecipient(to.kind), shown.c_str())) refuse(err::kFull);
      // The field alone would leave the recipient list one entry short, so the same cursor is
      // added there as well.
      record.RecipientList()->Add(cursor.get(), to.kind, nullptr);
    } else if (added != err::kOk && added != err::kFailure) {
      refuse(added);
    }
  }
  if (posted.error == err::kOk) refuse(AddItems(session, message, plan.items));
  if (posted.error == err::kOk && plan.attached) refuse(Attach(session, message, record, *plan.attached));
  // A refused message is neither saved nor sent, so slot and sequence stay 0.
  if (posted.error != err::kOk) {
    GiveBackSource(record);
    return posted;
  }

  // Must come before the save or send below, which work from the record's header.
  if (plan.date != 0 || plan.time != 0) {
    MsgRecordHeader header = record.header();
    if (plan.date != 0) header.date = plan.date;
    if (plan.time != 0) header.time = plan.time;
    record.set_header(header);
  }
  if (plan.draft) {
    // The source's reference is held until the draft has been saved. The result of a draft carries
    // only the error; slot and sequence stay 0.
    posted.error = SaveRecordAsDraft(session, record, nullptr);
    GiveBackSource(record);
    return posted;
  }
  // Sent as a station sends it: stamped, copied into "Message Log" when
  // the author keeps one, one reference per link.
  DeliveryOutcome outcome;
  const EngineError sent = SendRecord(session, record, &outcome);
  GiveBackSource(record);
  posted.slot = outcome.slot;
  posted.sequence = outcome.sequence;
  posted.not_delivered = outcome.not_delivered;
  posted.all_mailboxes_opened = outcome.all_mailboxes_opened;
  // An invalid recipient is no error once the message has a slot: it was stored, and not_delivered
  // reports the rest. With slot 0 the same code is returned as the error.
  if (sent != err::kOk && !(sent == err::kInvalidRecipient && outcome.slot != 0)) posted.error = sent;
  return posted;
}

PostedMessage PostMessage(const std::string& directory, const std::string& author, const std::string& password,
                          const MessageToPost& plan) {
  PostedMessage posted;
  Session* session = CreateSession(directory.c_str());
  // A failed log-in skips posting and its code is returned; the session is logged out and deleted
  // either way.
  posted.error = LoginSession(session, author.c_str(), password.c_str());
  if (posted.error == err::kOk) posted = PostMessage(session, plan);
  LogoutSession(session);
  DeleteSession(session);
  return posted;
}

std::vector<HeldMessage> FolderMessages(Session* session, const std::string& folder) {
  std::vector<HeldMessage> held;
  std::unique_ptr<TitledFile> file = OpenSessionTitledFile(session, false);
  if (!file) return held;
  const DBP container = folder.empty() ? file->ReadLong(header::kInbox)
                                       : FindTitled(*file, header::kFirstTitled, folder);
  if (container == 0) return held;
  // Links are collected first and the records opened only after the walk has ended, which keeps
  // the chain's order.
  std::vector<std::pair<DBP, MessageLink>> links;
  ForEachLink(*file, container, [&](DBP id, const MessageLink& link) {
    links.emplace_back(id, link);
    return true;
  });
  for (const auto& [id, link] : links) {
    held.push_back(Held(session, id, link.flags, link.slot, link.sequence));
    held.back().container = container;
  }
  return held;
}

std::vector<HeldMessage> BoardMessages(Session* session, const std::string& board) {
  std::vector<HeldMessage> held;
  std::unique_ptr<TitledFile> file = OpenSessionTitledFile(session, true);
  if (!file) return held;
  const DBP record = FindTitled(*file, header::kFirstTitled, board);
  if (record == 0) return held;
  const std::uint16_t last = file->ReadWord(record + titled_field::kUnread);
  std::vector<std::pair<std::uint32_t, BoardEntry>> entries;
  // Numbers without an entry, or whose slot is 0, are left out, so the numbers returned can have
  // gaps: 1, 2, 4. The 32-bit counter lets the loop end even when last is 65535.
  for (std::uint32_t number = 1; number <= last; ++number) {
    const std::optional<BoardEntry> entry = ReadBoardEntry(*file, record, number);
    if (entry && entry->slot != 0) entries.emplace_back(number, *entry);
  }
  for (const auto& [number, entry] : entries) {
    held.push_back(Held(session, number, 0, entry.slot, entry.sequence));
    held.back().container = record;
  }
  return held;
}

}  // namespace po::test
