#pragma once
// Seg (kind 0x40): the content streams of one message record, as a list of
// its type-6 entries (messages/record/stream_entry.h), optionally only those
// of one item. Besides walking the entries it opens the stream the current
// entry describes and reads, writes, seeks and copies its bytes.
//
// A stream of a stored message lies in the record's body; it is read
// through its own handle on the message database and never written. A
// stream of a message being composed lies in a scratch file that its
// record owns (TempStreamFiles) until the record is stored.
//
// The "scrambled" flag of the byte operations passes the bytes through the
// 17-column transposition, unit by unit: a reader must read with the
// writer's unit boundaries.

#include <cstdint>
#include <memory>

#include "engine/base/engine_error.h"
#include "messages/record/head_iter.h"

namespace po {

class Crypt;
class MsgPT;
class StreamEntry;
struct ScrambleBuffer;

inline constexpr std::uint32_t kStreamSelector = 0x10000040;

class Seg : public HeadIter {
 public:
  // Over `parent`'s record; under an item list only the streams of its
  // current item.
  Seg(EngineObject* parent, std::uint32_t selector);
  // Over a new, empty record.
  explicit Seg(Session* session);
  // Over every stream of `record`.
  Seg(Session* session, std::shared_ptr<HeadBuf> record);
  ~Seg() override;

  std::int32_t Reserved(std::uint32_t) override { return 0; }
  void Reset() override;
  std::uint32_t MaxCount() override { return 0; }
  // Makes an entry current for writing, in a message not yet stored.
  // Without a source: the bound item's entry of sub-stream `value` (its
  // low word), emptied, or a new one, with a new empty scratch file. With
  // a source list: a new entry with the words and length of the source's
  // current entry, sharing a stored message's stream (the record then
  // holds a reference to that message) or copying it into a scratch file.
  // A list bound to no item makes no entry. 0, -1, or 1 when the entry was
  // made but its scratch file could not be created.
  std::int16_t Add(EngineObject* source, std::uint32_t value, const String* name) override;
  // Deletes the current entry and its scratch file. 0 or -1.
  std::int16_t Delete() override;
  std::uint32_t Count() override;

  // The current entry's offset in the record, 0 for none; opens its stream
  // when another entry was open.
  std::uint32_t CurrentField() override;

  // Bytes read from the current stream's position (0 at its end or on an
  // error, which leaves the position).
  virtual std::uint32_t ReadStream(std::uint32_t n, void* buffer, bool scrambled);
  // Bytes written at the position, n or 0: a write that does not go
  // through whole counts nothing and leaves position and length. Streams of
  // a stored record are never written (0).
  std::uint32_t WriteStream(std::uint32_t n, const void* buffer, bool scrambled);
  // Origin 0 start, 1 current, 2 end. The offset must be below the
  // length and the result not beyond it: 0, else -1 with the position left.
  std::int16_t SeekStream(std::uint32_t offset, int origin);
  // Lets go of the open stream; the next use opens the entry afresh, from
  // wherever its data lies by then (the record's body once it is stored).
  std::int16_t FlushStream();
  // The same with the transposition, as the stored item readers and
  // writers use them.
  std::uint32_t ReadScrambled(std::uint32_t n, void* buffer) { return ReadStream(n, buffer, true); }
  std::uint32_t WriteScrambled(std::uint32_t n, const void* buffer) { return WriteStream(n, buffer, true); }
  // The next byte of a stream written in 512-byte units, through the
  // caller's buffer, which is refilled with one unit (never more than the
  // stream has left) when it runs out; 0 at the end or on an error.
  std::uint8_t GetScrambledByte(ScrambleBuffer& buffer);
  // Copies the whole current stream to `target` at its position in
  // 4,096-byte chunks; the bytes copied (callers compare with the length).
  virtual std::uint32_t CopyStreamTo(Crypt& target, bool scrambled);

  // The current entry's type byte in the record's buffer (valid until the
  // record changes), or null.
  std::uint8_t* CurrentEntryField();
  std::uint32_t bound_item() const { return bound_item_; }
  std::uint32_t stream_position() const { return position_; }
  std::uint32_t stream_length() const { return length_; }
  bool has_open_stream() const { return stream_ != nullptr; }
  // Why the last byte operation moved nothing: 0, -16 no open stream,
  // -17 an entry that names bytes outside its record.
  EngineError stream_error() const { return stream_error_; }

 protected:
  // The offset of entry number `id` (1-based, among the listed ones), or
  // 0; a walk that runs out sets the count. Without a bound item (the
  // attached-message list has none) every entry of the selector is listed.
  std::uint32_t EntryOffset(std::uint32_t id);
  // Opens the stream of the entry at `offset` (the current id's).
  virtual void OpenStream(std::uint32_t offset);
  void CloseStream();
  // Opens a stream that lies in the message database at `base`, after
  // checking that `length` bytes there are inside `limit`.
  bool OpenStored(std::uint32_t base, std::uint32_t length, std::uint64_t limit);
  // Where a stored record's body ends, and its position; false when its
  // header cannot be had.
  bool StoredRecordExtent(std::int32_t* position, std::uint32_t* body_start, std::uint32_t* body_end);
  // True when the target is the message database written by a content-
  // stream list: its bytes are stored as they are.
  bool CopiesPlainly(const Crypt& target) const;

  std::uint32_t bound_item_ = 0;
  Crypt* stream_ = nullptr;            // the open stream's file
  std::unique_ptr<MsgPT> stored_file_;  // owned when the stream is stored
  std::uint32_t open_id_ = 0;
  std::uint32_t base_ = 0;
  std::uint32_t position_ = 0;
  std::uint32_t length_ = 0;
  EngineError stream_error_ = 0;

 private:
  // Makes a new entry for the bound item; its offset, or 0.
  std::uint32_t MakeEntry();
  std::uint32_t FindSubStream(std::uint16_t sub_stream);
  std::int16_t TakeSourceStream(Seg& source, std::uint32_t target_offset);
  void SetCurrentLength(std::uint32_t length);
};

}  // namespace po
