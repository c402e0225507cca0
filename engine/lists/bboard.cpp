/*
 * Answers bulletin board attributes for the logged-in user by combining each board's message
 * counts with that user's read pointer. GetAttribute handles three codes itself and leaves the
 * others to Folder. Unread counts go through UnreadForUser, which may also write a corrected
 * pointer back, so asking for a count can change the file. The totals build on this: one sums the
 * unread counts over the visible boards, the other takes the stored message total and leaves out
 * the directory updates for ordinary users.
 */
#include "engine/lists/bboard.h"

#include <algorithm>

#include "engine/base/attribute_buffer.h"
#include "engine/base/engine_error.h"
#include "engine/session/session.h"
#include "engine/lists/titled_messages.h"

namespace po {
namespace {

constexpr AttributeCode kUnread = MakeAttribute(kAttrWord, 12);
constexpr AttributeCode kMessageTotal = MakeAttribute(kAttrLong, 32);
constexpr AttributeCode kUnreadTotal = MakeAttribute(kAttrLong, 33);

}  // namespace

BoardReadPointer ReadBoardPointer(TitledFile& file, DBP board, std::uint32_t user) {
  BoardReadPointer pointer;
  if (user == 0) return pointer;
  pointer.entry = file.FindTableEntry(board + titled_field::kReadPointers, kReadPointerSize, user);
  if (pointer.entry == 0) return pointer;
  // Read as signed, so a stored 0xFFFF is -1 and out of range. With a last number of 10, a stored
  // 12 is out of range too, and both count as 0.
  const auto stored = static_cast<std::int16_t>(file.ReadWord(pointer.entry));
  pointer.out_of_range = stored < 0 || stored > file.ReadWord(board + titled_field::kHighestNumber);
  pointer.counted = pointer.out_of_range ? 0 : static_cast<std::uint16_t>(stored);
  return pointer;
}

BBoard::BBoard(Session* session, std::unique_ptr<TitledFile> file)
    : Folder(session, std::move(file), true, kind::kBulletinBoards, titled_chain::kFolders, titled_chain::kFolders) {
  // Folder's constructor does not position the cursor, so it is done here.
  First();
}

std::int16_t BBoard::AdjustUnread(std::int16_t) { return err::kFailure; }

int BBoard::NumberHoldsMessage(DBP board, std::uint32_t number) {
  return BoardNumberHoldsMessage(*titled_file(), board, number);
}

void* BBoard::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if (code != kUnread && code != kMessageTotal && code != kUnreadTotal) {
    return Folder::GetAttribute(code, buffer, size);
  }
  // The totals over the boards also need a current board, although they do not depend on which one
  // it is.
  if (current_ == 0 || titled_file() == nullptr) {
    status_ = kStatusNoCurrent;
    return nullptr;
  }
  if (code == kUnread) {
    const std::int32_t unread = UnreadForUser(current_);
    if (unread < 0) return nullptr;
    const std::uint16_t value = static_cast<std::uint16_t>(unread);
    return AnswerWord(buffer, size, value);
  }
  if (code == kUnreadTotal) {
    const std::int64_t sum = UnreadOverBoards();
    if (sum < 0) return nullptr;
    const std::uint32_t value = static_cast<std::uint32_t>(sum);
    return AnswerLong(buffer, size, value);
  }
  const std::uint32_t value = VisibleTotal();
  return AnswerLong(buffer, size, value);
}

// Counts what lies after the user's pointer, with shortcuts where no index lookup is needed. An
// empty board returns before the pointer is read, so its pointer is not corrected.
std::int32_t BBoard::UnreadForUser(DBP board) {
  TitledFile& file = *titled_file();
  const TitledRecord record = TitledChain::Read(file, board);
  const std::int32_t total = record.message_count;
  const std::int32_t highest = record.highest_number();
  if (total == 0) return 0;
  // A post-office log-in has no directory entry and so no read pointer.
  const std::uint32_t user = session_->user_number();
  if (user == 0) return total;

  const BoardReadPointer read = ReadBoardPointer(file, board, user);
  const bool out_of_range = read.out_of_range;
  const std::int32_t pointer = read.counted;

  std::int32_t unread;
  std::int32_t moved_to = pointer;
  if (pointer == 0) {
    unread = total;
  } else if (pointer == highest) {
    unread = 0;
  } else if (highest == total) {
    // Numbers 1 to `highest` are all taken: with 10 messages and pointer 7, 3 are unread.
    unread = total - pointer;  // no gaps in the numbering
  } else {
    // Walk the numbers after the pointer: gaps before the first unread
    // message move the pointer on; once every gap is accounted for the
    // rest is plain arithmetic.
    std::int32_t counted = 0;
    std::int32_t gaps = 0;
    unread = -1;
    for (std::int32_t number = pointer + 1; number <= highest; ++number) {
      const int holds = NumberHoldsMessage(board, static_cast<std::uint32_t>(number));
      // Leaves before the pointer is written, so an unreadable index changes nothing.
      if (holds < 0) return holds;
      if (holds != 0) {
        ++counted;
      } else {
        ++gaps;
        if (counted == 0) moved_to = number;
      }
      // True once all gaps have turned up after the pointer, so the numbers up to it all hold
      // messages. Take 8 messages, highest 10, pointer 3, gaps at 4 and 6: at 6 the sum is 8 + 2,
      // unread is 8 - 3 = 5, and the pointer moves to 4.
      if (total + gaps == highest) {
        unread = total - pointer;
        break;
      }
    }
    // A gap at or before the pointer keeps the sum below `highest`; the walk then reaches the end
    // and its own count stands.
    if (unread < 0) unread = counted;
  }
  // An out-of-range pointer is replaced by 0 even though `moved_to` equals the counted value. In
  // both cases the user already has an entry.
  if (out_of_range || moved_to != pointer) {
    WriteReadPointer(board, user, static_cast<std::uint16_t>(moved_to));
  }
  return unread;
}

void BBoard::WriteReadPointer(DBP board, std::uint32_t user, std::uint16_t pointer) {
  TitledFile& file = *titled_file();
  TitledUpdate update(file);
  const DBP entry = file.GetTableEntry(board + titled_field::kReadPointers, kReadPointerSize, user);
  file.WriteWord(entry, pointer);
  update.Commit();
}

std::int64_t BBoard::UnreadOverBoards() {
  TitledFile& file = *titled_file();
  const std::uint32_t bound = file.WalkBound(TitledRecord::kUsedSize);
  std::int64_t sum = 0;
  std::uint32_t steps = 0;
  for (DBP board = FirstId(); board != 0; ++steps) {
    // A chain that loops would never reach 0; more steps than the file can hold records means
    // damage.
    if (steps >= bound) file.Damaged();
    const std::int32_t unread = UnreadForUser(board);
    if (unread < 0) return unread;
    sum += unread;
    // The link is read after the count, because UnreadForUser may have written to the file.
    board = VisibleFrom(TitledChain::CheckedNext(file, TitledChain::Read(file, board).next));
  }
  return sum;
}

std::uint32_t BBoard::VisibleTotal() {
  const std::int32_t total = static_cast<std::int32_t>(MainLong(titled_chain::kMessageTotal));
  if (SessionIsAdministrator()) return static_cast<std::uint32_t>(total);
  TitledFile& file = *titled_file();
  const DBP updates = TitledChain(file, titled_chain::kFolders).FindTitle(kDirectoryUpdatesBoard);
  if (updates == 0) return static_cast<std::uint32_t>(total);
  const std::int32_t posted = TitledChain::Read(file, updates).message_count;
  // With 40 messages in total and 15 on the updates board, users see 25. The floor of 0 covers a
  // stored total below the board's own count.
  return static_cast<std::uint32_t>(std::max(0, total - posted));
}

}  // namespace po
