// The message cursor's changes of links and counters: marking read,
// deleting, copying and moving. Each change of the mailbox file is one
// update under its lock on bytes 0-511; a receipt is sent outside it.

#include <algorithm>

#include "engine/files/db_header.h"
#include "messages/delivery/send_message.h"
#include "messages/lists/adr.h"
#include "engine/files/main_records.h"
#include "engine/flat/flat_api.h"
#include "engine/flat/message_objects.h"
#include "engine/lists/titled_file.h"
#include "engine/lists/titled_record.h"
#include "engine/session/session.h"
#include "messages/lists/bboard_msg.h"
#include "messages/lists/board_index.h"
#include "messages/lists/msg.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"

namespace po {
namespace {

constexpr std::uint16_t kCopiedFlags =
    link_flag::kRead | link_flag::kReceiptWanted | link_flag::kLowPriority | link_flag::kHighPriority;

void LowerWord(TitledFile& file, DBP at) {
  const std::uint16_t value = file.ReadWord(at);
  if (value > 0) file.WriteWord(at, static_cast<std::uint16_t>(value - 1));
}

void LowerLong(TitledFile& file, DBP at) {
  const std::uint32_t value = file.ReadLong(at);
  if (value > 0 && value < 0x80000000u) file.WriteLong(at, value - 1);
}

// The main record when the container keeps the file's totals too; 0
// otherwise.
DBP TotalsRecord(TitledFile& file, DBP container) {
  if ((file.ReadWord(container + titled_field::kFlags) & titled_flag::kHoldsMessages) == 0) return 0;
  const DBP main = file.ReadLong(header::kMainRecord);
  return file.IsRecordPlace(main, main_record::kUnreadTotal + 4) ? main : 0;
}

}  // namespace

std::int16_t Msg::MarkRead(std::int16_t value) {
  if (current_ == 0) return err::kOk;
  if (container_ == 0 || !titled_) return kNoContainer;
  bool owed = false;
  {
    TitledUpdate update(*titled_);
    MessageLink link = *CurrentLink();
    const bool was_unread = (link.flags & link_flag::kRead) == 0;
    owed = (link.flags & link_flag::kReceiptWanted) != 0;
    std::uint16_t flags = link.flags;
    if (value > 0) {
      flags |= link_flag::kRead;
    } else {
      flags &= static_cast<std::uint16_t>(~link_flag::kRead);
    }
    flags &= static_cast<std::uint16_t>(~link_flag::kReceiptWanted);
    if (flags != link.flags) titled_->WriteWord(current_ + 8, flags);
    if (was_unread && value > 0) {
      LowerWord(*titled_, container_ + titled_field::kUnread);
      if (const DBP main = TotalsRecord(*titled_, container_)) LowerLong(*titled_, main + main_record::kUnreadTotal);
    }
    update.Commit();
  }
  if (owed) SendReceipt();
  return err::kOk;
}

std::int16_t Msg::ClearReceiptWanted() {
  if (current_ == 0) return err::kOk;
  if (container_ == 0 || !titled_) return kNoContainer;
  TitledUpdate update(*titled_);
  const MessageLink link = *CurrentLink();
  if ((link.flags & link_flag::kReceiptWanted) != 0) {
    titled_->WriteWord(current_ + 8, static_cast<std::uint16_t>(link.flags & ~link_flag::kReceiptWanted));
  }
  update.Commit();
  return err::kOk;
}

DBP Msg::Predecessor(DBP id, const MessageLink& link) {
  // The back link names it; a back link that does not (or none) is
  // looked past by walking the chain from the container's first-link field.
  if (link.back == head_link_ || (link.back != 0 && titled_->IsRecordPlace(link.back, MessageLink::kSize))) {
    if (titled_->ReadLong(link.back) == id) return link.back;
  }
  DBP before = head_link_;
  const std::uint32_t bound = titled_->WalkBound(MessageLink::kSize);
  for (std::uint32_t steps = 0; steps <= bound; ++steps) {
    const DBP next = titled_->ReadLong(before);
    if (next == id) return before;
    if (next == 0 || !titled_->IsRecordPlace(next, MessageLink::kSize)) break;
    before = next;
  }
  titled_->Damaged();
}

void Msg::LowerCounters(bool unread) {
  LowerWord(*titled_, container_ + titled_field::kMessageCount);
  if (unread) LowerWord(*titled_, container_ + titled_field::kUnread);
  if (titled_->ReadWord(container_ + titled_field::kMessageCount) == 0) {
    titled_->WriteWord(container_ + titled_field::kUnread, 0);
  }
  if (const DBP main = TotalsRecord(*titled_, container_)) {
    LowerLong(*titled_, main + main_record::kMessageTotal);
    if (unread) LowerLong(*titled_, main + main_record::kUnreadTotal);
  }
}

bool Msg::StillChained(DBP id, const MessageLink& link) {
  if (link.back == head_link_ || (link.back != 0 && titled_->IsRecordPlace(link.back, MessageLink::kSize))) {
    if (titled_->ReadLong(link.back) == id) return true;
  }
  DBP at = head_link_;
  const std::uint32_t bound = titled_->WalkBound(MessageLink::kSize);
  for (std::uint32_t steps = 0; steps <= bound; ++steps) {
    const DBP next = titled_->ReadLong(at);
    if (next == id) return true;
    if (next == 0 || !titled_->IsRecordPlace(next, MessageLink::kSize)) return false;
    at = next;
  }
  return false;
}

bool Msg::Unlink(bool send_receipt) {
  const DBP id = current_;
  MessageLink link = *CurrentLink();
  if (send_receipt && (link.flags & (link_flag::kRead | link_flag::kReceiptWanted)) == link_flag::kReceiptWanted) {
    SendReceipt();
  }
  TitledUpdate update(*titled_);
  link = *CurrentLink();
  // A link that another station took out already was counted out then:
  // lowering the counters or the reference count again would lose a
  // message that is still held elsewhere. One marked but still in the
  // chain was being taken out by a station that died before all of its
  // update was written: that unlink is finished here.
  if ((link.flags & link_flag::kDeleted) != 0 && !StillChained(id, link)) {
    update.Commit();
    return false;
  }
  const DBP before = Predecessor(id, link);
  titled_->WriteWord(id + 8, static_cast<std::uint16_t>(link.flags | link_flag::kDeleted));
  titled_->WriteLong(before, link.next);
  if (link.next != 0) {
    if (!titled_->IsRecordPlace(link.next, MessageLink::kSize)) titled_->Damaged();
    titled_->WriteLong(link.next + MessageLink::kBackField, before);
  }
  LowerCounters((link.flags & link_flag::kRead) == 0);
  update.Commit();
  if (cached_last_ == id) cached_last_ = before == head_link_ ? 0 : before;
  return true;
}

std::int16_t Msg::Delete() {
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return kStatusNoCurrent;
  }
  if (container_ == 0 || !titled_) return kNoContainer;
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  GetLinkNumbers(&slot, &sequence);
  if (!Unlink(session_->receipt_mode())) return err::kFailure;
  // The link is gone either way; a count that could not be lowered (its
  // space then stays taken) is the answer, not success.
  const EngineError lowered = slot != 0 ? HeadBuf(session_, slot, sequence).AdjustRefCount(-1) : err::kOk;
  First();
  return lowered;
}

std::int16_t Msg::CopyToContainer(Msg& source, bool move) {
  if (source.kind() == kind::kArchive) return err::kFailure;  // restoring is the archive's, moving is refused
  if (container_ == 0 || !titled_) return kNoContainer;
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  source.GetLinkNumbers(&slot, &sequence);
  if (slot == 0 || sequence == 0) return err::kMessageUnreadable;
  HeadBuf stored(session_, slot, sequence);
  if (stored.Load() == 0) return err::kMessageUnreadable;

  if (move) {
    if (const EngineError refused = source.MayTakeOut(); refused != err::kOk) return refused;
  }
  const std::optional<MessageLink> source_link = source.CurrentLink();
  const std::uint16_t source_flags = source_link ? source_link->flags : 0;
  std::uint16_t flags = source_flags & kCopiedFlags;
  const bool receipts = !move && session_->receipt_mode();
  if (receipts) flags = static_cast<std::uint16_t>((flags | link_flag::kRead) & ~link_flag::kReceiptWanted);

  // The new link's reference is counted before the link is written, and
  // the new link stands before the source goes: a station that dies in
  // between leaves a count above the links (space that is never freed),
  // never a link to a freed record.
  if (const EngineError counted = stored.AdjustRefCount(1); counted != err::kOk) return counted;
  const auto [error, id] = InsertLink(flags, slot, sequence);
  if (error != err::kOk || id == 0) {
    stored.AdjustRefCount(-1);
    return err::kFailure;
  }
  current_ = id;
  cached_last_ = id;
  LoadCurrent();

  if (move) {
    // A source that another station unlinked meanwhile gave up its
    // reference then: the new link keeps the one counted for it.
    const EngineError lowered = source.Unlink(false) ? stored.AdjustRefCount(-1) : err::kOk;
    source.First();
    return lowered;
  }
  if (receipts && (source_flags & link_flag::kReceiptWanted) != 0) {
    source.ClearReceiptWanted();
    source.SendReceipt();
  }
  return err::kOk;
}

std::int16_t Msg::TakeAuthorOf(Msg& source) {
  char author[128] = {};
  if (source.GetAttribute(msg_attr::kAuthor, author, sizeof author) == nullptr) return err::kOk;
  const std::int16_t set = SetAuthor(author);
  if (set != err::kOk) return set;
  // The source author's route hops, in hop order, behind the new author.
  const std::shared_ptr<HeadBuf>& from = source.record_;
  std::uint32_t hop = from->FindField(field_code::kComposedAuthor);
  if (hop == 0) hop = from->FindField(field_code::kAuthor);
  std::uint32_t behind = record_->FindField(field_code::kAuthor);
  if (hop == 0 || behind == 0) return err::kOk;
  for (hop = from->NextField(hop); from->IsField(hop) && from->FieldType(hop) == field_type::kRoute;
       hop = from->NextField(hop)) {
    behind = record_->NextField(behind);
    if (!record_->InsertValue(behind, field_code::kRoute, from->FieldText(hop).c_str())) return err::kFull;
  }
  return err::kOk;
}

std::int16_t Msg::TakeListOf(Msg& source, std::uint16_t type) {
  std::unique_ptr<EngineObject> from(OpenMessageObject(session_, &source, type));
  std::unique_ptr<EngineObject> into(OpenMessageObject(session_, this, type));
  if (!from || !into) return err::kFailure;
  for (std::uint32_t id = from->First(); id != 0; id = from->Next()) {
    if (const std::int16_t added = into->Add(from.get(), 0, nullptr); added != err::kOk) return added;
  }
  return err::kOk;
}

std::int16_t Msg::Add(EngineObject* source, std::uint32_t code, const String*) {
  if (source == nullptr) {
    // With no source the new message would be sent.
    if (current_ != 0 || code != 0 || !record_ || record_->IsStored()) return err::kFailure;
    return SendRecord(session_, *record_, nullptr, WantsLogCopy());
  }
  Msg* message = AsMessage(source);
  if (message == nullptr) return err::kOk;
  if (code == msg_add::kCopy) return CopyToContainer(*message, false);
  if (code == msg_add::kMove) return CopyToContainer(*message, true);
  if (code == msg_add::kAuthor) return TakeAuthorOf(*message);
  if ((code & (msg_add::kItems | msg_add::kItemsToo)) != 0) {
    if (const std::int16_t taken = TakeListOf(*message, object_type::kItems); taken != err::kOk) return taken;
  }
  if ((code & msg_add::kAttachedMessages) != 0) {
    if (const std::int16_t taken = TakeListOf(*message, object_type::kAttachedMessages); taken != err::kOk) {
      return taken;
    }
  }
  if ((code & msg_add::kRecipients) != 0) return TakeRecipientsOf(*message);
  return err::kOk;
}

std::int16_t Msg::TakeRecipientsOf(Msg& source) {
  if (!record_ || record_->IsStored()) return err::kFailure;
  Adr from(&source, address_kind::kRecipients);
  Adr into(this, address_kind::kNewRecipients);
  for (std::uint32_t id = from.First(); id != 0; id = from.Next()) {
    std::uint32_t kind = 0;
    from.GetAttribute(0x40000006, &kind, sizeof kind);
    // An address that no longer resolves is left out; room running out
    // ends the walk.
    if (into.Add(&from, kind, nullptr) == err::kFull) return err::kFull;
  }
  return err::kOk;
}

std::int16_t Msg::AddressToAuthorOf(Msg& source) {
  Adr author(&source, address_kind::kAuthorSelector);
  Adr recipients(this, address_kind::kNewRecipients);
  if (author.First() == 0) return err::kFailure;
  return recipients.Add(&author, address_kind::kTo, nullptr);
}

bool BBoardMsg::Unlink(bool) {
  TitledUpdate update(*titled_);
  const DBP entry = current_ <= kHighestBoardNumber
                        ? titled_->FindTableEntry(container_ + titled_field::kMessages, BoardEntry::kSize, current_)
                        : 0;
  // An entry that another station cleared already was counted out then.
  if (entry == 0 || titled_->ReadLong(entry) == 0) {
    update.Commit();
    return false;
  }
  titled_->WriteLong(entry, 0);
  titled_->WriteLong(entry + 4, 0);
  // The last number stays: numbers are never reused.
  LowerWord(*titled_, container_ + titled_field::kMessageCount);
  if (const DBP main = TotalsRecord(*titled_, container_)) LowerLong(*titled_, main + main_record::kMessageTotal);
  update.Commit();
  return true;
}

}  // namespace po
