/*
 * Makes a message record ready, stores it once and has a link to it put into the container of each
 * recipient. Sending and saving a draft both go through PrepareForStore and then DeliverRecord; a
 * caller that goes straight to DeliverRecord keeps the record's flags and stamps as they are. The
 * recipient list drives it all: its count becomes the stored reference count, so the list must be
 * final before the store. A draft is delivered the same way, with a list that holds one folder put
 * in for the time of the call.
 */
#include "messages/delivery/send_message.h"

#include <cstring>
#include <memory>

#include "engine/base/attribute_code.h"
#include "engine/base/byte_order.h"
#include "engine/base/date_time.h"
#include "engine/base/string.h"
#include "engine/files/user_pt.h"
#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "engine/session/profile.h"
#include "engine/session/session.h"
#include "messages/delivery/delivery.h"
#include "messages/lists/par_list.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"

namespace po {
namespace {

constexpr std::uint16_t kMsgDraft = 0x0001;
constexpr char kDraftsTitle[] = "Drafts";
constexpr char kMessageLogTitle[] = "Message Log";

// The user's folder list standing on the folder titled `title`, or null.
OwnedObject UserFolder(Session* session, const char* title) {
  OwnedObject folders(OpenObject(session, nullptr, object_type::kFolders));
  if (!folders || folders->Find(MakeAttribute(kAttrText, 3), title, find_mode::kExact) == 0) return nullptr;
  return folders;
}

// A missing field, or one shorter than two bytes, reads as no flags set.
std::uint16_t MessageFlags(HeadBuf& record) {
  const std::uint32_t field = record.FindField(field_code::kFlags);
  if (field == 0 || record.FieldLength(field) < 2) return 0;
  return LoadLe16(record.FieldData(field));
}

bool SetMessageFlags(HeadBuf& record, std::uint16_t flags) {
  const std::uint32_t field = record.FindField(field_code::kFlags);
  std::uint8_t bytes[2];
  StoreLe16(bytes, flags);
  // Only a field with room for both bytes is overwritten in place; otherwise a new one is
  // appended, which can fail.
  if (field == 0 || record.FieldLength(field) < 2) return record.AppendField(field_code::kFlags, bytes);
  std::memcpy(record.MutableFieldData(field), bytes, sizeof bytes);
  return true;
}

// The stamp is 12 bytes, low byte first: four 16-bit words at offsets 0 to 6, then a 32-bit value
// at offset 8.
bool SetClientStamp(Session* session, HeadBuf& record) {
  const ClientStamp& stamp = session->client_stamp();
  std::uint8_t bytes[12];
  StoreLe16(bytes, stamp.zero);
  StoreLe16(bytes + 2, stamp.a);
  StoreLe16(bytes + 4, stamp.b);
  StoreLe16(bytes + 6, stamp.api_level);
  StoreLe32(bytes + 8, stamp.value);
  const std::uint32_t field = record.FindField(field_code::kClientStamp);
  if (field == 0 || record.FieldLength(field) < sizeof bytes) return record.AppendField(field_code::kClientStamp, bytes);
  std::memcpy(record.MutableFieldData(field), bytes, sizeof bytes);
  return true;
}

void StampDateTime(HeadBuf& record) {
  MsgRecordHeader header = record.header();
  // One nonzero half keeps both, so a set date with time 0 is not replaced.
  if (header.date != 0 || header.time != 0) return;  // set by the program
  const DateTimeNow now = TodayAndNow();
  header.date = now.date.Packed();
  header.time = now.time.Packed();
  record.set_header(header);
}

// Flags, stamps and client stamp before a store; false when full.
bool PrepareForStore(Session* session, HeadBuf& record, bool draft) {
  const std::uint16_t flags = MessageFlags(record);
  // Only the draft bit changes: flags 0x0005 become 0x0004 for sending, and 0x0004 become 0x0005
  // for a draft. When nothing changes, no flags field is written.
  const std::uint16_t wanted = draft ? flags | kMsgDraft : flags & ~kMsgDraft;
  if (wanted != flags && !SetMessageFlags(record, wanted)) return false;
  StampDateTime(record);
  return SetClientStamp(session, record);
}

// Without the field the priority is 0, which marks inbox links neither high nor low.
int Priority(HeadBuf& record) {
  const std::uint32_t field = record.FindField(field_code::kPriority);
  return field != 0 && record.FieldLength(field) >= 1 ? record.FieldData(field)[0] : 0;
}

}  // namespace

int LogSentMessage(Session* session, HeadBuf& record) {
  PageTable* dirvault = session->post_office_table();
  if (dirvault == nullptr || !MessageLogCopyWanted(*dirvault) || session->user_file() == nullptr) return 0;
  ParList* recipients = record.RecipientList();
  OwnedObject folder = UserFolder(session, kMessageLogTitle);
  if (recipients == nullptr || !folder) return 0;
  std::uint32_t value = folder->Current();
  // A list that already names the log folder gets no second entry, which would put two links to
  // the message in it.
  if (recipients->Find(kRecordIdAttribute, &value, find_mode::kExact) != 0) return 0;
  return recipients->Add(folder.get(), recipient_kind::kOwnFolder, nullptr) == err::kOk ? 1 : 0;
}

EngineError DeliverRecord(Session* session, HeadBuf& record, bool log_copy, DeliveryOutcome* outcome,
                          EntryDataSource* bodies) {
  ParList* recipients = record.RecipientList();
  if (recipients == nullptr || record.FindField(field_code::kAuthor) == 0) return err::kFailure;
  // Must come before the count is taken, since the log folder is one more reference. Its result is
  // ignored: a missing log folder does not stop the delivery.
  if (log_copy) LogSentMessage(session, record);
  const std::uint32_t count = recipients->Count();
  // A message with no recipient would be stored with no reference.
  if (count == 0) return err::kFailure;
  // The record is stored as if every recipient will get it. With three recipients and one failure
  // it is stored with 3 and then lowered by 1 to 2.
  const StoredRecord stored = record.Store(static_cast<std::int16_t>(count), bodies);
  if (stored.error != err::kOk) return stored.error;
  bool all_opened = true;
  const int not_delivered =
      DeliverToRecipients(stored.slot, stored.sequence, &all_opened, record.FindField(field_code::kReceiptWanted) != 0,
                          Priority(record), nullptr, *recipients);
  // Filled in before the count is lowered, so the caller learns the slot and the failures even
  // when an error is returned below; earlier returns leave it untouched.
  if (outcome != nullptr) *outcome = DeliveryOutcome{stored.slot, stored.sequence, not_delivered, all_opened};
  if (not_delivered > 0) {
    // The stored count must equal the links made: at 0 the record's slot
    // and space go back.
    const EngineError lowered = record.AdjustRefCount(static_cast<std::int16_t>(-not_delivered));
    if (lowered != err::kOk) return lowered;
  }
  // An error here does not mean that nobody got the message: one mailbox that failed is enough,
  // while a failed board beside a delivered recipient still gives kOk.
  if (!all_opened || static_cast<std::uint32_t>(not_delivered) >= count) return err::kInvalidRecipient;
  return err::kOk;
}

EngineError SendRecord(Session* session, HeadBuf& record, DeliveryOutcome* outcome, bool log_copy) {
  if (!PrepareForStore(session, record, false)) return err::kFull;
  return DeliverRecord(session, record, log_copy, outcome);
}

EngineError SaveRecordAsDraft(Session* session, HeadBuf& record, EngineObject* folder_list) {
  // Declared out here because `folder` may point into it until the recipient list is built.
  OwnedObject drafts;
  EngineObject* folder = folder_list;
  // A folder list that stands on no folder is treated like none at all: the draft goes to the
  // Drafts folder, made first if need be.
  if (folder == nullptr || folder->Current() == 0) {
    drafts = UserFolder(session, kDraftsTitle);
    if (!drafts) {
      OwnedObject folders(OpenObject(session, nullptr, object_type::kFolders));
      const String title(kDraftsTitle);
      if (!folders || folders->Add(nullptr, 0, &title) != err::kOk) return err::kCantCreateFolder;
      drafts = UserFolder(session, kDraftsTitle);
      if (!drafts) return err::kCantCreateFolder;
    }
    folder = drafts.get();
  }
  auto only_the_folder = std::make_unique<ParList>(session);
  if (only_the_folder->Add(folder, recipient_kind::kOwnFolder, nullptr) != err::kOk) return err::kFailure;
  if (!PrepareForStore(session, record, true)) return err::kFull;
  // Swapped only after everything that can fail before the store, and put back whatever the
  // delivery returns, so the record in memory keeps its real recipients.
  std::unique_ptr<ParList> previous = record.ReplaceRecipientList(std::move(only_the_folder));
  const EngineError result = DeliverRecord(session, record, false);
  record.ReplaceRecipientList(std::move(previous));
  return result;
}

}  // namespace po
