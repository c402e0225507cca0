// The board message cursor: moving over the numbered index, the read
// marks, and the right to delete.

#include "messages/lists/bboard_msg.h"

#include <cstring>
#include <string>

#include "engine/base/attribute_buffer.h"
#include "engine/base/string.h"
#include "engine/directory/directory_name.h"
#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "engine/lists/bboard.h"
#include "engine/lists/titled_file.h"
#include "engine/lists/titled_messages.h"
#include "engine/lists/titled_record.h"
#include "engine/session/login_state.h"
#include "engine/session/session.h"
#include "messages/lists/adr.h"
#include "messages/lists/board_index.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"

namespace po {
namespace {

// Keeps a position on a board as a message number and turns every move into a search of the board
// index for the nearest number that still holds a message. Reading the link, marking read and
// deleting all start from that current number and look the index up again, so they notice changes
// made by other stations. Read state has two parts: the pointer taken at construction with the
// numbers marked since, which answer queries, and the stored pointer, which is rewritten under an
// update. Deletion checks the right first, then unlinks the number, and only then releases the
// message record.
constexpr AttributeCode kDirectoryName = MakeAttribute(kAttrText, 3);

std::uint32_t FindInDirectory(EngineObject* directory, const std::string& name) {
  return directory->Find(kDirectoryName, name.c_str(), find_mode::kExact);
}

std::string OwnPostOfficeName(Session* session) {
  String name;
  if (session->GetPostOfficeName(name) < 0 || name.Text() == nullptr) return {};
  return name.Text();
}

}  // namespace

// Without a titled file the cursor stays unpositioned and its read pointer stays 0.
BBoardMsg::BBoardMsg(BBoard* parent) : Msg(parent) {
  kind_ = kind::kBoardMessages;
  if (!titled_) return;
  read_pointer_ = ReadBoardPointer(*titled_, container_, session_->user_number()).counted;
  First();
}

std::uint16_t BBoardMsg::LastNumber() { return titled_ ? BoardLastNumber(*titled_, container_) : 0; }

std::uint32_t BBoardMsg::NextId() {
  if (!titled_) return 0;
  return NextLiveBoardNumber(*titled_, container_, current_, LastNumber());
}

// The lowest live number found so far is handed down as the limit of the backward search; it is 0
// until FirstId has found one.
std::uint32_t BBoardMsg::PrevId() {
  if (!titled_ || current_ == 0) return 0;
  return PreviousLiveBoardNumber(*titled_, container_, current_, cached_first_);
}

std::uint32_t BBoardMsg::FirstId() {
  if (!titled_) return 0;
  // The search begins after the number it is given, so one is subtracted to let the cached number
  // be found again: with 5 cached it starts from 4 and yields 5, or the next live number if 5 has
  // been deleted.
  const std::uint32_t from = cached_first_ != 0 ? cached_first_ - 1 : 0;
  const std::uint32_t first = NextLiveBoardNumber(*titled_, container_, from, LastNumber());
  // Numbers are never reused, so none below the first one found can hold
  // a message later.
  if (first != 0) cached_first_ = first;
  return first;
}

std::uint32_t BBoardMsg::Last() {
  // Starting one past the last number makes that number itself a candidate. The sum is wider than
  // 16 bits, so 65,535 becomes 65,536 and does not wrap to 0.
  current_ = titled_ ? PreviousLiveBoardNumber(*titled_, container_, LastNumber() + 1u, cached_first_) : 0;
  LoadCurrent();
  return current_;
}

std::optional<MessageLink> BBoardMsg::CurrentLink() {
  if (current_ == 0 || current_ > kHighestBoardNumber || !titled_) return std::nullopt;
  const std::optional<BoardEntry> entry = ReadBoardEntry(*titled_, container_, current_);
  if (!entry) return std::nullopt;
  MessageLink link;
  link.slot = entry->slot;
  link.sequence = entry->sequence;
  return link;
}

void BBoardMsg::GetLinkNumbers(std::uint32_t* slot, std::uint32_t* sequence) {
  const std::optional<MessageLink> link = CurrentLink();
  *slot = link ? link->slot : 0;
  *sequence = link ? link->sequence : 0;
}

std::uint32_t BBoardMsg::Find(AttributeCode code, const void* key, int mode) {
  if (code == kRecordIdAttribute && key != nullptr) {
    std::int32_t number;
    std::memcpy(&number, key, sizeof number);
    // The key is read as signed so that a negative number is refused here, before the cast could
    // turn it into a huge unsigned one.
    if (number <= 0 || !titled_) return 0;
    if (BoardNumberHoldsMessage(*titled_, container_, static_cast<std::uint32_t>(number)) == 0) return 0;
  }
  return Msg::Find(code, key, mode);
}

bool BBoardMsg::IsRead(std::uint32_t number) {
  // This check must precede the narrowing below, which would otherwise make 65,537 look like
  // message 1.
  if (number > kHighestBoardNumber) return false;
  // Numbers above 32,767 turn negative here (40,000 becomes -25,536). MarkBoardRead converts the
  // same way before inserting, so equal numbers still match; change both together.
  const auto held = static_cast<std::int16_t>(number);
  return number <= read_pointer_ || read_order_.Find(&held) >= 0;
}

void* BBoardMsg::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if (code != msg_attr::kReadMark) return Msg::GetAttribute(code, buffer, size);
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return nullptr;
  }
  return AnswerWord(buffer, size, IsRead(current_) ? 1 : 0);
}

std::int16_t BBoardMsg::SetAttribute(AttributeCode code, const void* value) {
  if (code == msg_attr::kReadMark) return MarkBoardRead();
  if (code == msg_attr::kIsReceipt) {
    if (current_ == 0) return err::kOk;
    return container_ == 0 ? kNoContainer : err::kOk;
  }
  return Msg::SetAttribute(code, value);
}

// The number is remembered in this cursor before the stored pointer is consulted, so a failure
// result can still leave it shown as read. With a pointer of 10 at construction and 15 stored now,
// marking 12 returns kFailure, yet IsRead(12) is true from then on.
std::int16_t BBoardMsg::MarkBoardRead() {
  if (current_ == 0) return err::kOk;
  if (container_ == 0 || !titled_) return kNoContainer;
  if (current_ > kHighestBoardNumber) return err::kFailure;
  const std::uint32_t user = session_->user_number();
  if (user == 0) return err::kFailure;
  const auto number = static_cast<std::uint16_t>(current_);
  if (number > read_pointer_) {
    const auto held = static_cast<std::int16_t>(number);
    read_order_.Insert(&held);
  }
  // This first look takes no lock and spares an update when there is nothing to move.
  if (ReadBoardPointer(*titled_, container_, user).counted >= number) return err::kFailure;
  // Another station may have moved the pointer since: it is read again
  // under the lock, and never set back.
  TitledUpdate update(*titled_);
  const BoardReadPointer stored = ReadBoardPointer(*titled_, container_, user);
  if (stored.counted >= number) {
    update.Commit();
    return err::kFailure;
  }
  const DBP entry = titled_->GetTableEntry(container_ + titled_field::kReadPointers, kReadPointerSize, user);
  titled_->WriteWord(entry, number);
  update.Commit();
  return err::kOk;
}

std::int16_t BBoardMsg::Add(EngineObject*, std::uint32_t, const String*) { return err::kFailure; }

bool BBoardMsg::AuthorIsLoggedInUser() {
  if (!record_ || record_->Load() == 0) return false;
  std::uint32_t author = record_->FindField(field_code::kAuthor);
  if (author == 0) author = record_->FindField(field_code::kComposedAuthor);
  if (author == 0) return false;
  OwnedObject directory(OpenObject(session_, nullptr, object_type::kDirectory));
  if (!directory) return false;
  // A hop the directory knows, other than this post office, makes the
  // author someone of another post office, whatever the name.
  const std::string own = OwnPostOfficeName(session_);
  // Hops the directory does not know are passed over and do not decide anything.
  for (const std::string& hop : RouteAfter(*record_, author)) {
    if (FindInDirectory(directory.get(), hop) != 0 && !EqualNoCase(hop, own)) return false;
  }
  const std::uint32_t entry = FindInDirectory(directory.get(), record_->FieldText(author));
  // The test against 0 keeps an author who was not found from matching a session that has no
  // directory entry.
  return entry != 0 && entry == session_->entry_dbp();
}

EngineError BBoardMsg::DeleteRight() {
  const int state = session_->login_state();
  if (state == login_state::kAdministrator || state == login_state::kPostOffice) return err::kOk;
  return AuthorIsLoggedInUser() ? err::kOk : err::kPermissionDenied;
}

std::int16_t BBoardMsg::Delete() {
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return kStatusNoCurrent;
  }
  if (container_ == 0 || !titled_) return kNoContainer;
  if (const EngineError refused = DeleteRight(); refused != err::kOk) return refused;
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  // The link must be read before Unlink clears the entry, since afterwards it would come back as
  // zeros.
  GetLinkNumbers(&slot, &sequence);
  // A false result means the number no longer held a message, so leaving here keeps the record's
  // reference count from being lowered twice for one board entry.
  if (!Unlink(false)) return err::kFailure;
  if (slot != 0) HeadBuf(session_, slot, sequence).AdjustRefCount(-1);
  First();
  return err::kOk;
}

}  // namespace po
