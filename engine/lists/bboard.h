#pragma once
// The cursor over the post office's bulletin boards (object type 132), the
// chain at header 30 of dirvault. Only the administrator and the
// post-office log-in may create, rename or delete boards. A board's unread
// count is the logged-in user's own, from the board's read-pointer table.

#include <cstdint>
#include <memory>

#include "engine/lists/folder.h"

namespace po {

// The board whose messages the directory upkeep posts; its messages are
// left out of the totals that ordinary users see.
inline constexpr char kDirectoryUpdatesBoard[] = "##Directory Updates";

// A user's read pointer on a board: the highest number the user has read.
// Read pointers are 2-byte entries of the board's table at +24, by user
// number; a missing entry counts as 0, and so does a stored value outside
// 0 to the board's last number (negative as a signed word, or above the
// last number), which `out_of_range` tells.
struct BoardReadPointer {
  DBP entry = 0;  // 0 when the user has none
  std::uint16_t counted = 0;
  bool out_of_range = false;
};
inline constexpr std::size_t kReadPointerSize = 2;
// `user` 0 (the post-office log-in) has no read pointer.
BoardReadPointer ReadBoardPointer(TitledFile& file, DBP board, std::uint32_t user);

class BBoard : public Folder {
 public:
  // Positioned on the first visible board. With no file given the
  // session's dirvault is used.
  explicit BBoard(Session* session, std::unique_ptr<TitledFile> file = nullptr);

  // Answers the user's unread count (0x2000:12), the sum of it over the
  // visible boards (0x4000:33) and the message total (0x4000:32); the rest
  // as every titled list does.
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;

  // The logged-in user's unread messages on the board record `board`,
  // moving the user's read pointer past leading gaps (and putting right
  // one that is out of range); negative when the message index cannot be
  // read.
  std::int32_t UnreadForUser(DBP board);

 protected:
  // A board's word +22 is its highest message number, not an unread count:
  // it is not changed through the unread attribute.
  std::int16_t AdjustUnread(std::int16_t amount) override;
  std::uint32_t RecipientFieldKind() const override { return kBoardRecipient; }
  bool FindsHiddenFromHead() const override { return true; }
  // 1 when message number `number` of the board has a message, 0 for a gap,
  // negative when the board's numbered index cannot be read.
  virtual int NumberHoldsMessage(DBP board, std::uint32_t number);

 private:
  std::int64_t UnreadOverBoards();
  std::uint32_t VisibleTotal();
  void WriteReadPointer(DBP board, std::uint32_t user, std::uint16_t pointer);
};

}  // namespace po
