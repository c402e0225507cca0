#pragma once
// BBoardMsg (object type 133 under a board list, kind 0x2000): the cursor
// over the messages of one bulletin board. Its current id is a message
// number of the board's numbered index (messages/lists/board_index.h); its
// file is dirvault. It reads and moves as Msg does, with the index in
// place of a chain of links.
//
// Read state: each user has a read pointer on each board, the highest
// number read. The cursor reads the logged-in user's pointer once, when it
// is made, and keeps the numbers marked read through it in a sorted
// collection, so its read marks stay right while the stored pointer moves.
// Marking read moves the stored pointer forward only, in one update of
// dirvault; reading the index and the pointer takes no lock.
//
// Messages reach a board only by delivery (Add: -1). Deleting one is for
// the administrator and the post-office log-in, or for the author when the
// author's address resolves to the logged-in user's own directory entry
// (else -13); it clears the number's entry and lowers the board's count,
// never its last number.

#include <cstdint>
#include <optional>

#include "engine/base/ord_cltn.h"
#include "engine/base/value_ord_cltn.h"
#include "messages/lists/msg.h"

namespace po {

class BBoard;

class BBoardMsg : public Msg {
 public:
  // The messages of `parent`'s current board, positioned on the first.
  explicit BBoardMsg(BBoard* parent);

  std::uint32_t PrevId() override;
  std::uint32_t NextId() override;
  std::uint32_t FirstId() override;
  std::uint32_t Last() override;
  // The read mark (0x2000000D): 1 when the current number is at or below
  // the read pointer or was marked read through this cursor, else 0.
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  // The read mark, whatever value is given: marks the current message
  // read (0), or -1 for a number above 65,535, for a session without a
  // read pointer (the post-office log-in) and when the stored pointer
  // already covers the number. A receipt mark (0x20200000) has no link
  // flag to clear here (0).
  std::int16_t SetAttribute(AttributeCode code, const void* value) override;
  // By number (0,1): 0 for a number that is 0, negative or holds no
  // message.
  std::uint32_t Find(AttributeCode code, const void* key, int mode) override;
  std::int16_t Add(EngineObject* source, std::uint32_t code, const String* name) override;
  // 0, 11 without a current message, 100 without a board, -13 when the
  // session may not delete it, -1 when another station deleted it first.
  std::int16_t Delete() override;
  void GetLinkNumbers(std::uint32_t* slot, std::uint32_t* sequence) override;

  // The user's read pointer when the cursor was made (0 for none).
  std::uint16_t read_pointer() const { return read_pointer_; }

 protected:
  // The entry of the current number as a link without flags or neighbours;
  // nullopt when the number has no entry.
  std::optional<MessageLink> CurrentLink() override;
  // Clears the current number's entry and lowers the counters in one
  // update; false when it held no message any more.
  bool Unlink(bool send_receipt) override;
  EngineError MayTakeOut() override { return DeleteRight(); }

 private:
  std::uint16_t LastNumber();
  bool IsRead(std::uint32_t number);
  std::int16_t MarkBoardRead();
  // 0 when this session may delete the current message, else -13.
  EngineError DeleteRight();
  // True when the author of the current message is the logged-in user's
  // own directory entry and not someone of another post office.
  bool AuthorIsLoggedInUser();

  std::uint32_t cached_first_ = 0;
  // The numbers marked read through this cursor, sorted (room for 100 to
  // start with).
  wordOrdCltn read_numbers_{nullptr, 100, 0};
  OrdCltn read_order_{read_numbers_.cltn()};
  std::uint16_t read_pointer_ = 0;
};

}  // namespace po
