#pragma once
// One message record in memory: which record it is (slot, expected
// sequence number, position in its file), the buffer that holds its loaded
// part, the way it was reached (so that it can be found again), and the
// record's recipient and message-reference lists, made on first use.
//
// A record of the message database is found by its slot; its header is
// read on first need and checked (MsgRecordHeader::IsSound).
// Records are shared between the engine objects that use them through
// std::shared_ptr; the last holder frees the lists and the buffer.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/base/dbp.h"
#include "engine/base/engine_error.h"
#include "engine/base/root.h"
#include "messages/record/msg_record_header.h"

namespace po {

class MsgPT;
class MsgRefQ;
class ParList;
class Session;

// Container kinds of a back reference.
inline constexpr std::uint32_t kFolderContainer = 4;
inline constexpr std::uint32_t kBoardContainer = 8192;

// The link (or board entry number) through which a record was reached and
// the container that holds it.
struct BackReference {
  std::uint32_t link = 0;
  DBP container = 0;
  std::uint32_t container_kind = kFolderContainer;
};

class HeadStrm : public Root, public std::enable_shared_from_this<HeadStrm> {
 public:
  // Binds a record of the session's message database (or of `file` when
  // given: an archive); slot 0 with no file makes an empty new record.
  // A position of -1 is looked up on first need.
  HeadStrm(Session* session, std::uint32_t slot, std::uint32_t expected_sequence, MsgPT* file = nullptr,
           std::int32_t position = -1);
  ~HeadStrm() override;
  HeadStrm(const HeadStrm&) = delete;
  HeadStrm& operator=(const HeadStrm&) = delete;

  // Binds the object to another record (slot 0: an empty new record).
  virtual void Rebind(std::uint32_t slot, std::uint32_t expected_sequence, std::int32_t position = -1);
  // Makes the buffer an empty new record: header only, kind 'M', today's
  // date and the time now, everything else 0 (header-part length 32).
  virtual void InitNew();

  // Makes the buffer hold at least `length` bytes, keeping its contents;
  // the capacity is the next multiple of 512 above the length. More than
  // 4,096 fails; so does a buffer that cannot grow, which leaves an empty
  // buffer of capacity 0.
  bool Reserve(std::size_t length);
  // Reads and checks the header at `position` (-1: the known one, looked
  // up from the slot when not known yet): 32, or 0 when it cannot be read
  // or fails its checks (its bytes are then zeroed and the position
  // forgotten, so the next attempt reads again). Returns at once when that
  // header is already loaded.
  int Load(std::int32_t position = -1);
  // Adds `delta` to the stored reference count, under the lock of the
  // record's first 512 bytes, from a header read afresh. The record must
  // still be the one this object loaded (same sequence number): a slot
  // that was freed and reused is left alone (-12). A count that would fall
  // below 0 is not written (-1); one that reaches 0 gives the record's
  // space back. Records outside the message database have no stored count
  // (0, nothing done).
  EngineError AdjustRefCount(std::int16_t delta);
  // True when the record lives in the session's message database.
  bool InMessageFile() const;
  // True for a record read from a file (not a new message).
  bool IsStored() const;

  // The record's recipient list, made on first use; null when it cannot be
  // made. Installing one hands back the list it replaces.
  ParList* RecipientList();
  std::unique_ptr<ParList> ReplaceRecipientList(std::unique_ptr<ParList> list);
  // The stored messages this one borrows data from, made on first use.
  MsgRefQ* MessageReferences();
  // The same when it has been made, else null.
  MsgRefQ* held_references() const { return references_.get(); }

  // The header as the buffer holds it (zeroed after a failed load).
  MsgRecordHeader header() const;
  void set_header(const MsgRecordHeader& header);

  Session* session() const { return session_; }
  MsgPT* file() const { return file_; }
  std::uint32_t slot() const { return slot_; }
  std::uint32_t expected_sequence() const { return expected_sequence_; }
  std::int32_t position() const { return position_; }
  std::size_t capacity() const { return capacity_; }
  const BackReference& back_reference() const { return back_; }
  void set_back_reference(const BackReference& back) { back_ = back; }

 protected:
  // Binds the record just written at `position` with its header in the
  // buffer: it is now a stored record.
  void BindStored(std::uint32_t slot, std::uint32_t sequence, std::int32_t position);
  // Binds the new identity and forgets the loaded header.
  void Bind(std::uint32_t slot, std::uint32_t expected_sequence, std::int32_t position);
  // Reads a unit of `n` bytes written at `offset` of the record into the
  // buffer at `at`; false when it cannot be read whole.
  bool ReadUnit(std::uint32_t offset, std::size_t at, std::size_t n);
  // The record's position: looked up from the slot for the message
  // database, 0 in any other file; -1 when the slot has none.
  std::int32_t ResolvePosition() const;

  Session* session_;
  MsgPT* file_;
  std::uint32_t slot_ = 0;
  std::uint32_t expected_sequence_ = 0;
  std::int32_t position_ = -1;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  BackReference back_;

 private:
  // The sequence number the stored header must carry for a change.
  std::uint32_t SequenceToMatch() const;
  EngineError ChangeStoredCount(std::int16_t delta, std::uint32_t sequence);

  bool header_loaded_ = false;
  bool stored_ = false;
  std::unique_ptr<ParList> recipients_;
  std::unique_ptr<MsgRefQ> references_;
};

}  // namespace po
