/*
 * Keeps a cursor, the record id in current_ with 0 for none, over a collection whose links the
 * derived class supplies through FirstId, NextId and PrevId. Last, Count, FindId and the scans in
 * Find are built on First and Next, so they move the cursor as they work. Next and Previous report
 * each successful move to CountMove, which stops a walk that loops. IsValidId tests a chained
 * record's id against the links stored in the file.
 */
#include "engine/base/engine_object.h"

#include <algorithm>
#include <cstring>

#include "engine/base/engine_error.h"
#include "engine/base/record_file.h"
#include "engine/session/session.h"
#include "engine/base/text_helpers.h"

namespace po {
namespace {

// Two texts that end together are equal even when n is larger; stopping at that zero keeps the
// loop from reading past either end.
bool EqualIgnoringAsciiCase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = AsciiUpper(static_cast<unsigned char>(a[i]));
    const unsigned char y = AsciiUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return false;
    if (x == 0) return true;
  }
  return true;
}

void RequireLoggedIn(Session* session) {
  // Fail must not return here: the next line uses the session pointer.
  if (session == nullptr) Session::Fail(nullptr, err::kInvalidSession);
  int state = session->login_state();
  if (state < 1 || state > 3) Session::Fail(session, err::kInvalidSession);
}

}  // namespace

EngineObject::EngineObject(Session* session) : session_(session) { RequireLoggedIn(session_); }

// Only the session is taken from the parent; a null parent gives a null session, which fails the
// log-in test.
EngineObject::EngineObject(EngineObject* parent)
    : session_(parent != nullptr ? parent->session_ : nullptr) {
  RequireLoggedIn(session_);
}

// 0 and 0xFFFFFFFF leave the cursor alone, so either can be passed just to read it. Other ids are
// taken without a check.
std::uint32_t EngineObject::SetCurrent(std::uint32_t id) {
  if (id != 0 && id != 0xFFFFFFFFu) current_ = id;
  return current_;
}

std::int32_t EngineObject::Reserved(std::uint32_t) { return 0; }

void EngineObject::Reset() {
  current_ = 0;
  head_link_ = 0;
}

std::uint32_t EngineObject::SetTag(std::uint32_t tag) {
  std::uint32_t previous = tag_;
  tag_ = tag;
  return previous;
}

void* EngineObject::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return nullptr;
  }
  if (code != kRecordIdAttribute) return nullptr;
  if (buffer == nullptr) {
    buffer = EngineAlloc(4);
    if (buffer == nullptr) return nullptr;
  } else if (size < 4) {
    return nullptr;
  }
  std::memcpy(buffer, &current_, 4);
  return buffer;
}

std::int16_t EngineObject::SetAttribute(AttributeCode code, const void* value) {
  if (value == nullptr || code != kRecordIdAttribute) return err::kFailure;
  std::memcpy(&current_, value, 4);
  return err::kOk;
}

std::uint32_t EngineObject::Find(AttributeCode code, const void* key, int mode) {
  if (key == nullptr) return 0;
  const std::uint32_t remembered = current_;
  const bool id_code = AttributeNumber(code) == 1 && (code & 0x0FFF0000u) == 0;
  if (!(mode & find_mode::kFromCurrent) && !id_code) First();

  std::uint32_t result = 0;
  switch (code >> 28) {
    case 1: {  // text
      const char* text = static_cast<const char*>(key);
      const std::size_t key_length = std::strlen(text);
      char work[128];
      for (std::uint32_t at = current_; at != 0; at = Next()) {
        if (GetAttribute(code, work, sizeof work) == nullptr) continue;
        work[sizeof work - 1] = 0;
        // A prefix search compares only the key's length; an exact one compares a terminator too.
        // Key "bob" matches "Bobby" as a prefix over 3 characters, but the exact comparison over 6
        // fails at the fourth, where the key has its zero.
        bool equal = (mode & find_mode::kPrefix)
                         ? EqualIgnoringAsciiCase(work, text, key_length)
                         : EqualIgnoringAsciiCase(work, text, std::max(key_length, std::strlen(work)) + 1);
        if (equal) {
          result = current_;
          break;
        }
      }
      break;
    }
    case 2: {  // 16-bit
      if (mode & find_mode::kPrefix) break;
      std::uint16_t wanted;
      std::memcpy(&wanted, key, 2);
      for (std::uint32_t at = current_; at != 0; at = Next()) {
        std::uint16_t value;
        if (GetAttribute(code, &value, sizeof value) != nullptr && value == wanted) {
          result = current_;
          break;
        }
      }
      break;
    }
    case 4: {  // 32-bit
      if (mode & find_mode::kPrefix) break;
      std::uint32_t wanted;
      std::memcpy(&wanted, key, 4);
      for (std::uint32_t at = current_; at != 0; at = Next()) {
        std::uint32_t value;
        if (GetAttribute(code, &value, sizeof value) != nullptr && value == wanted) {
          result = current_;
          break;
        }
      }
      break;
    }
    default:
      if (code == kRecordIdAttribute) {
        std::uint32_t id;
        std::memcpy(&id, key, 4);
        if (id != 0xFFFFFFFFu) result = id;
      }
      break;
  }
  current_ = result != 0 ? result : remembered;
  return result;
}

std::uint32_t EngineObject::First() {
  current_ = FirstId();
  return current_;
}

std::uint32_t EngineObject::Last() {
  if (First() == 0) return 0;
  while (Next() != 0) {
  }
  return Current();
}

std::uint32_t EngineObject::Next() {
  const std::uint32_t from = current_;
  std::uint32_t r = NextId();
  if (r != 0) {
    CountMove(from, r, 1);
    current_ = r;
  }
  return r;
}

std::uint32_t EngineObject::Previous() {
  const std::uint32_t from = current_;
  std::uint32_t r = PrevId();
  if (r != 0) {
    CountMove(from, r, -1);
    current_ = r;
  }
  return r;
}

void EngineObject::CountMove(std::uint32_t from, std::uint32_t to, int direction) {
  // walk_ starts with direction 0, so the first move always opens a walk. The bound is taken once
  // here and kept until a new walk begins.
  if (direction != walk_.direction || from != walk_.landed) {
    walk_ = Walk{direction, from, 0, WalkBound()};
  }
  walk_.landed = to;
  if (++walk_.moves > walk_.bound) Session::Fail(session_, err::kBadRecordId);
}

std::uint32_t EngineObject::WalkBound() {
  if (file_ == nullptr) return 0xFFFFFFFFu;
  // Every record of a chain is at least its 4-byte link.
  constexpr std::uint32_t kSmallestRecord = 4;
  // Kinds without a fixed shape keep this 4. A messages file of 1800 bytes gives 1800 / 18 + 1, or
  // 101 moves.
  std::uint32_t size = kSmallestRecord;
  std::uint32_t back_link = 0;
  ChainedRecordShape(kind_, &size, &back_link);
  return file_->CurrentLength() / size + 1;
}

std::uint32_t EngineObject::Current() { return current_; }

std::uint32_t EngineObject::Count() {
  const std::uint32_t remembered = current_;
  std::uint32_t count = 0;
  if (First() != 0) {
    ++count;
    while (Next() != 0) ++count;
  }
  Find(kRecordIdAttribute, &remembered, find_mode::kExact);
  return count;
}

// A miss leaves the cursor on the last record reached, unlike Find, which puts it back.
std::uint32_t EngineObject::FindId(std::uint32_t id) {
  First();
  while (current_ != 0 && current_ != id) {
    if (Next() == 0) return 0;
  }
  return current_ == id ? current_ : 0;
}

int EngineObject::Refresh(bool force) {
  if (file_ == nullptr) return 0;
  // DropPages discards dirty pages, so changes must be written before a refresh. With force the
  // change test is skipped, and the file's noted time stays as it was.
  if (!force && !file_->HasChanged()) return 0;
  file_->DropPages();
  // dirvault's pages go too (dropping them again, when the object's file is
  // dirvault, changes nothing).
  if (session_ != nullptr) session_->DropPostOfficePages();
  return 1;
}

RecordFile* EngineObject::GetFile() { return file_; }

// The outputs are left untouched for other kinds, which lets WalkBound set its own default first.
// Each back link lies wholly inside its record, so a record that fits can have its link read.
bool EngineObject::ChainedRecordShape(ObjectKind kind, std::uint32_t* size, std::uint32_t* back_link) {
  switch (kind) {
    case kind::kDirectory: *size = 38; *back_link = 34; return true;
    case kind::kMessages: *size = 18; *back_link = 14; return true;
    case kind::kFolders:
    case kind::kBulletinBoards:
    case kind::kPrivateLists:
    case kind::kPublicLists: *size = 34; *back_link = 30; return true;
    case kind::kParticipants: *size = 20; *back_link = 10; return true;
    default: return false;
  }
}

bool EngineObject::RecordFits(std::uint32_t id, std::uint32_t size) {
  // Id 0 is "none", never a record, whatever a back link may hold.
  if (id == 0 || (id & 1) || !file_->CanHoldRecord(id, size)) return false;
  // The sum is taken in 64 bits because a high id would wrap: 0xFFFFFFF0 + 38 is 22 in 32 bits and
  // would seem to lie inside the file.
  const std::uint64_t end = static_cast<std::uint64_t>(id) + size;
  if (end < cached_length_) return true;
  cached_length_ = file_->CurrentLength();
  return end < cached_length_;
}

int EngineObject::IsValidId(std::uint32_t id) {
  std::uint32_t size = 0;
  std::uint32_t back_link_at = 0;
  if (ChainedRecordShape(kind_, &size, &back_link_at)) {
    if (file_ == nullptr || !RecordFits(id, size)) return 0;
    // The back link holds the place of the link that leads here, and that link must name this id.
    // For a messages record at 1000, the long at 1014 might be 600; the long at 600 must then be
    // 1000.
    std::uint32_t back = file_->ReadLong(id + back_link_at);
    if (back == 0 || !RecordFits(back, 4)) return 0;
    return file_->ReadLong(back) == id ? 1 : 0;
  }
  switch (kind_) {
    case kind::kAddressList:
    case kind::kItems:
    case kind::kBoardMessages:
    case kind::kAttachedMessages:
      // Ids of these kinds are positions counted from 1, and Count walks the collection to find
      // the upper end.
      return id >= 1 && id <= Count() ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace po
