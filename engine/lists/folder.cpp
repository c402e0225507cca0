/*
 * Keeps a cursor over a chain of titled records in a file and creates, renames, finds and deletes
 * them. Moves skip hidden records unless the session is an administrator, and `current_` holds the
 * record that most calls work on, 0 meaning none. Changes run inside a TitledUpdate that is
 * committed on normal returns, refusals included. In post office files they also need an
 * administrator. Deletion unlinks the record and lowers the header's counts first, and releases
 * its messages afterwards.
 */
#include "engine/lists/folder.h"

#include <algorithm>
#include <cstring>

#include "engine/base/attribute_buffer.h"
#include "engine/directory/directory_name.h"
#include "engine/base/engine_error.h"
#include "engine/session/login_state.h"
#include "engine/lists/participant.h"
#include "engine/base/progress_notifier.h"
#include "engine/session/session.h"
#include "engine/base/string.h"
#include "engine/lists/titled_messages.h"

namespace po {
namespace {

constexpr AttributeCode kRawRecord = MakeAttribute(0, 2);
constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kTitleLength = MakeAttribute(kAttrWord, 2);
constexpr AttributeCode kFlags = MakeAttribute(kAttrWord, 10);
constexpr AttributeCode kMessageCount = MakeAttribute(kAttrWord, 11);
constexpr AttributeCode kUnread = MakeAttribute(kAttrWord, 12);
constexpr AttributeCode kParticipants = MakeAttribute(kAttrWord, 18);
constexpr AttributeCode kMessageTotal = MakeAttribute(kAttrLong, 32);
constexpr AttributeCode kUnreadTotal = MakeAttribute(kAttrLong, 33);

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The length is tested first so that equal lengths are compared; an empty prefix matches any
  // title.
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Lowers a message total of the main record by `amount`, never below 0; a
// total of 0 is left as it is.
void LowerTotal(TitledFile& file, DBP at, std::uint32_t amount) {
  const std::int32_t total = static_cast<std::int32_t>(file.ReadLong(at));
  if (total <= 0 || amount == 0) return;
  // Worked in 64 bits, since `amount` is unsigned and may exceed the total: 5 lowered by 8 gives
  // 0, not a wrapped value.
  const std::int64_t lowered = std::max<std::int64_t>(0, static_cast<std::int64_t>(total) - amount);
  file.WriteLong(at, static_cast<std::uint32_t>(lowered));
}

}  // namespace

Folder::Folder(Session* session, std::unique_ptr<TitledFile> file)
    : Folder(session, std::move(file), false, kind::kFolders, titled_chain::kFolders, titled_chain::kFolders) {}

// `walk` is the chain the cursor moves along and `insert` the one that CreateRecord adds to, so a
// derived class can keep them apart.
Folder::Folder(Session* session, std::unique_ptr<TitledFile> file, bool post_office, ObjectKind kind,
               const TitledChainShape& walk, const TitledChainShape& insert)
    : EngineObject(session), titled_(std::move(file)), post_office_(post_office), walk_(walk), insert_(insert) {
  // Opening may give nothing; the object then still exists with a null `titled_`, which is why the
  // public operations test it first.
  if (!titled_) titled_ = OpenSessionTitledFile(session, post_office);
  kind_ = kind;
  head_link_ = walk.head;
  file_ = titled_ ? titled_->file() : nullptr;
}

Folder::~Folder() = default;

bool Folder::SessionIsAdministrator() const { return IsAdministratorState(session_->login_state()); }

bool Folder::Visible(const TitledRecord& record) const {
  return !record.IsHidden() || SessionIsAdministrator();
}

TitledRecord Folder::CurrentRecord() { return TitledChain::Read(*titled_, current_); }

// Answers `at` itself when it is visible, otherwise the next visible record, or 0 at the end.
// Callers wanting the following record pass its link.
DBP Folder::VisibleFrom(DBP at) {
  const std::uint32_t bound = titled_->WalkBound(TitledRecord::kUsedSize);
  for (std::uint32_t steps = 0; at != 0; ++steps) {
    if (steps >= bound) titled_->Damaged();
    const TitledRecord record = TitledChain::Read(*titled_, at);
    if (Visible(record)) return at;
    at = TitledChain::CheckedNext(*titled_, record.next);
  }
  return 0;
}

// Unlike VisibleFrom it never answers `at` itself. The back link of the first record marks the
// chain head, so it is tested before being read as a record.
DBP Folder::VisibleBefore(DBP at) {
  const std::uint32_t bound = titled_->WalkBound(TitledRecord::kUsedSize);
  for (std::uint32_t steps = 0; steps < bound; ++steps) {
    const DBP back = TitledChain::Read(*titled_, at).back;
    if (IsChainHead(back)) return 0;
    if (Visible(TitledChain::Read(*titled_, back))) return back;
    at = back;
  }
  // Reached when the bound runs out without meeting the head, as in a looping chain. Damaged does
  // not return.
  titled_->Damaged();
}

std::uint32_t Folder::NextId() {
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return 0;
  }
  if (!titled_) return 0;
  return VisibleFrom(TitledChain::CheckedNext(*titled_, CurrentRecord().next));
}

std::uint32_t Folder::PrevId() {
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return 0;
  }
  if (!titled_) return 0;
  return VisibleBefore(current_);
}

std::uint32_t Folder::FirstId() {
  if (!titled_) return 0;
  return VisibleFrom(TitledChain(*titled_, walk_).Head());
}

std::uint32_t Folder::Last() {
  if (!titled_) return current_ = 0;
  // The header names the last record, so no walk from the front is needed.
  const DBP last = TitledChain::CheckedNext(*titled_, MainLong(walk_.last_field));
  if (last == 0) return EngineObject::Last();
  // If the last record is hidden the cursor backs up to a visible one, and to 0 when there is
  // none.
  current_ = Visible(TitledChain::Read(*titled_, last)) ? last : VisibleBefore(last);
  return current_;
}

std::uint32_t Folder::MainLong(std::uint32_t offset) {
  return titled_->ReadLong(TitledChain::MainRecord(*titled_) + offset);
}

void* Folder::TitleAttribute(void* buffer, std::size_t size) {
  const TitledRecord record = CurrentRecord();
  const std::string title = TitledChain::Title(*titled_, record);
  // An allocated buffer has the stored title length, at least 1.
  return AnswerText(buffer, size, title, std::max<std::size_t>(record.title_length, 1));
}

void* Folder::ParticipantCount(void* buffer, std::size_t size) {
  if (buffer == nullptr || size < 2) return nullptr;  // the count needs the caller's buffer
  // A temporary cursor over this folder's participants does the counting, so this folder's own
  // position stays put.
  Participant participants(this);
  return AnswerWord(buffer, size, static_cast<std::uint16_t>(participants.Count()));
}

void* Folder::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if (current_ == 0 || !titled_) {
    status_ = kStatusNoCurrent;
    return nullptr;
  }
  switch (code) {
    case kRawRecord: {
      std::uint8_t bytes[TitledRecord::kUsedSize];
      titled_->ReadBytes(current_, bytes, sizeof bytes);
      return AnswerBytes(buffer, size, bytes, sizeof bytes);
    }
    case kTitle: return TitleAttribute(buffer, size);
    case kTitleLength: return AnswerWord(buffer, size, CurrentRecord().title_length);
    case kFlags: return AnswerWord(buffer, size, CurrentRecord().flags);
    case kMessageCount: return AnswerWord(buffer, size, CurrentRecord().message_count);
    case kUnread: return AnswerWord(buffer, size, CurrentRecord().unread);
    case kParticipants: return ParticipantCount(buffer, size);
    // Both totals come from the file's main record and not from the current one, yet the test
    // above still asks for a current record.
    case kMessageTotal: return AnswerLong(buffer, size, MainLong(titled_chain::kMessageTotal));
    case kUnreadTotal: return AnswerLong(buffer, size, MainLong(titled_chain::kUnreadTotal));
    default: return EngineObject::GetAttribute(code, buffer, size);
  }
}

std::int16_t Folder::SetAttribute(AttributeCode code, const void* value) {
  if (code == kTitle) {
    if (value == nullptr) return err::kFailure;
    return Rename(static_cast<const char*>(value));
  }
  if (code == kUnread) {
    if (value == nullptr) return err::kFailure;
    std::int16_t amount;
    // The value is a signed change, not a new count. Copying the bytes avoids any demand on the
    // caller's alignment.
    std::memcpy(&amount, value, 2);
    return AdjustUnread(amount);
  }
  return EngineObject::SetAttribute(code, value);
}

std::int16_t Folder::Rename(const char* title) {
  if (current_ == 0 || !titled_) {
    status_ = kStatusNoCurrent;
    return err::kFailure;
  }
  const std::string_view wanted(title);
  if (wanted.size() > kMaxTitleChars) return err::kTooLong;
  if (post_office_ && !SessionIsAdministrator()) return err::kPermissionDenied;

  // The record goes back into the chain it came from; a renamed inbox
  // stays the inbox.
  TitledUpdate update(*titled_);
  TitledChain chain(*titled_, TitledChain::ShapeOf(*titled_, current_));
  // A match on the record itself is a success with nothing rewritten; a match on another record is
  // refused.
  const DBP same = chain.FindTitle(wanted);
  if (same != 0) {
    update.Commit();
    return same == current_ ? err::kOk : err::kDuplicateName;
  }
  // The record leaves the chain under its old title and goes back in under the new one, which
  // Insert is given.
  chain.Unlink(current_);
  std::string stored(wanted);
  // The stored length includes the closing zero: "Work" takes 5 bytes.
  stored.push_back('\0');
  const DBP text = titled_->StoreBytes(stored.data(), stored.size());
  titled_->WriteWord(current_ + titled_field::kTitleLength, static_cast<std::uint16_t>(stored.size()));
  titled_->WriteLong(current_ + titled_field::kTitle, text);
  chain.Insert(current_, wanted);
  update.Commit();
  return err::kOk;
}

std::int16_t Folder::AdjustUnread(std::int16_t amount) {
  if (current_ == 0 || !titled_) {
    status_ = kStatusNoCurrent;
    return err::kFailure;
  }
  TitledUpdate update(*titled_);
  const std::int32_t sum = static_cast<std::int32_t>(CurrentRecord().unread) + amount;
  // A result outside a 16-bit word leaves the count alone and still returns kOk: 3 changed by -5
  // stays 3.
  if (sum >= 0 && sum <= 0xFFFF) titled_->WriteWord(current_ + titled_field::kUnread, static_cast<std::uint16_t>(sum));
  update.Commit();
  return err::kOk;
}

// Finds a title from the start or the current record and moves the cursor there; without a match
// the cursor stays. The walk itself does not skip hidden records, so one that follows the start
// can match.
std::uint32_t Folder::Find(AttributeCode code, const void* key, int mode) {
  if (code != kTitle) return EngineObject::Find(code, key, mode);
  if (key == nullptr || !titled_) return 0;
  const std::string_view wanted(static_cast<const char*>(key));
  DBP at;
  if (mode & find_mode::kFromCurrent) {
    // The current record is tested too, so repeating the search finds the same one unless the
    // caller first moves on.
    at = current_;
  } else if (FindsHiddenFromHead()) {
    at = TitledChain(*titled_, walk_).Head();
  } else {
    // Starting at the first visible record passes over hidden ones at the front.
    at = FirstId();
  }
  const std::uint32_t bound = titled_->WalkBound(TitledRecord::kUsedSize);
  for (std::uint32_t steps = 0; at != 0; ++steps) {
    if (steps >= bound) titled_->Damaged();
    const TitledRecord record = TitledChain::Read(*titled_, at);
    const std::string title = TitledChain::Title(*titled_, record);
    // Without the exact flag the start of the title is enough: "in" finds "Inbox", ignoring case.
    const bool match = (mode & find_mode::kExact) ? EqualNoCase(title, wanted) : StartsWithNoCase(title, wanted);
    if (match) {
      return current_ = at;
    }
    at = TitledChain::CheckedNext(*titled_, record.next);
  }
  return 0;
}

// Without a source this creates a record. With an address list it adds the current record to that
// list as a recipient by its title; other sources are refused.
std::int16_t Folder::Add(EngineObject* source, std::uint32_t, const String* name) {
  if (source == nullptr) return CreateRecord(name);
  if (source->kind() != kind::kAddressList) return err::kFailure;
  if (current_ == 0 || !titled_) return err::kFailure;
  const std::string title = TitledChain::Title(*titled_, CurrentRecord());
  return AddContainerRecipient(source, this, RecipientFieldKind(), title);
}

std::int16_t Folder::CreateRecord(const String* name) {
  if (!titled_) return err::kFailure;
  if (post_office_ && !SessionIsAdministrator()) return err::kPermissionDenied;
  // A null name is treated as an empty title.
  const std::string_view title = name != nullptr ? std::string_view(name->Text()) : std::string_view();
  TitledChain chain(*titled_, insert_);
  TitledUpdate update(*titled_);
  std::int16_t refusal = err::kOk;
  // The order decides which code comes back: a full chain hides a duplicate, and a duplicate hides
  // an excessive length.
  if (chain.CountWord() >= kMaxRecords) {
    refusal = err::kFull;
  } else if (chain.FindTitle(title) != 0) {
    refusal = err::kDuplicateName;
  } else if (title.size() > kMaxTitleChars) {
    refusal = err::kTooLong;
  }
  if (refusal != err::kOk) {
    update.Commit();
    return refusal;
  }
  const DBP record = chain.Create(title);
  update.Commit();
  // The cursor moves to the new record only after the commit, so a refusal leaves it where it was.
  current_ = record;
  return err::kOk;
}

std::int16_t Folder::Delete() { return DeleteCurrent(); }

// Deletes the current record and moves to its neighbour. Checks come first, then the unlinking and
// counts under one update, then the messages.
std::int16_t Folder::DeleteCurrent() {
  if (current_ == 0 || !titled_) {
    status_ = kStatusNoCurrent;
    return err::kFailure;
  }
  if (post_office_ && !SessionIsAdministrator()) return err::kPermissionDenied;
  const DBP doomed = current_;
  // The neighbour is looked up while the record is still linked: the next visible one, else the
  // one before, else 0.
  DBP neighbour = NextId();
  if (neighbour == 0) neighbour = PrevId();
  // Every deletion of a titled record is reported, also of one that holds
  // no messages.
  ProgressNotifier progress(session_, ProgressKind::kEmptyContainer, this, CurrentRecord().message_count);

  TitledUpdate update(*titled_);
  const TitledChainShape& shape = TitledChain::ShapeOf(*titled_, doomed);
  TitledChain chain(*titled_, shape);
  const TitledRecord record = TitledChain::Read(*titled_, doomed);
  // A record with a message link counts as holding messages even if its count is 0.
  const bool holds_messages = shape.holds_messages && (record.message_count != 0 || record.messages != 0);
  // The messages are released after the record has left its chain; when
  // they cannot be, the deletion is refused before anything is written, so
  // the record, its messages and the totals stay as they were.
  if (holds_messages) {
    const EngineError releasable = CheckContainerRelease(session_, *titled_, doomed, post_office_);
    if (releasable != err::kOk) {
      update.Commit();
      return releasable;
    }
  }
  // The count that falls is the one of the chain the record leaves, so the
  // header's counts match their chains whichever cursor made the record.
  if (shape.count_word != 0) {
    const std::uint16_t count = chain.CountWord();
    // The test for 0 keeps the word from wrapping to 65535.
    if (count > 0) titled_->WriteWord(shape.count_word, static_cast<std::uint16_t>(count - 1));
  }
  chain.Unlink(doomed);
  if (shape.holds_messages) {
    const DBP main = TitledChain::MainRecord(*titled_);
    // The amounts come from the copy read before the unlinking.
    LowerTotal(*titled_, main + titled_chain::kMessageTotal, record.message_count);
    LowerTotal(*titled_, main + titled_chain::kUnreadTotal, record.unread);
  }
  update.Commit();
  // Moved after the commit, so a refused deletion leaves the cursor on the record.
  current_ = neighbour;

  if (!holds_messages) return err::kOk;
  // The record is already out of its chain, so an error here reports on the messages and does not
  // bring it back.
  return ReleaseContainerMessages(session_, *titled_, doomed, post_office_, progress);
}

}  // namespace po
