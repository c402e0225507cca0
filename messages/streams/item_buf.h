#pragma once
// ItemBuf: a buffered stream over one content stream of an item, read and
// written a byte range at a time through a block buffer whose blocks are
// the stored units (the column transposition works per unit, so a reader
// uses the writer's block size). Each format (item_buf_formats.h,
// fax_buf.h) picks the stream of a content code, moves whole blocks and
// decides whether they pass through the transposition.

#include <cstdint>
#include <vector>

#include "engine/base/attribute_code.h"

namespace po {

class Seg;

inline constexpr AttributeCode kAttrStreamClass = 0x20000014;
inline constexpr AttributeCode kAttrStreamSize = 0x4000001F;

// Open flags of a buffered stream.
inline constexpr std::uint16_t kOpenForReading = 1;
inline constexpr std::uint16_t kOpenForWriting = 2;

class ItemBuf {
 public:
  // Over `streams` (the item's list, not owned) with blocks of `block_size`.
  ItemBuf(Seg* streams, std::uint16_t block_size);
  ItemBuf(const ItemBuf&) = delete;
  ItemBuf& operator=(const ItemBuf&) = delete;
  virtual ~ItemBuf();

  // Bytes copied out; fewer at the end of the stream.
  virtual std::uint32_t Read(std::uint32_t n, void* buffer);
  // n, or 0 when a full block could not be written whole.
  virtual std::uint32_t Write(std::uint32_t n, const void* buffer);
  // The stream of `code` opened for reading (flags bit 0) or made for
  // writing (bit 1): 0, -1, or -17 for a code the format does not know.
  virtual std::int16_t Open(std::int32_t code, std::uint16_t flags) = 0;
  // Writes the filled part of the buffer: 0, or -1 when it did not go
  // through whole.
  virtual std::int16_t Flush();
  // Flushes a stream open for writing and lets go of it: 0, or the failed
  // Flush's result (the stream is then not flushed).
  virtual std::int16_t Close();
  // Positions a stream open for reading (origin 0 start, 1 current): the
  // position, or -1 for another origin. A position at or past the end
  // delivers nothing.
  virtual std::int32_t Seek(std::uint32_t position, int origin);
  // The position of the next byte to be read; 0 for a writer.
  std::uint32_t Tell() const;
  // kAttrStreamClass sets the class word of the open code's stream: 0;
  // other codes -1.
  std::int16_t SetAttribute(AttributeCode code, const void* value);
  // kAttrStreamSize (32 bits) or kAttrStreamClass (16 bits): 0; other
  // codes -1.
  std::int16_t GetAttribute(AttributeCode code, void* buffer);

 protected:
  // Moves n bytes between the block and the open stream at its position;
  // the count moved. A short read sets the end flag.
  virtual std::uint32_t ReadBlock(std::uint32_t n, std::uint8_t* block);
  virtual std::uint32_t WriteBlock(std::uint32_t n, const std::uint8_t* block);
  // Writes out the buffer Write has just filled and starts it again empty;
  // false when the block did not go through whole.
  virtual bool WriteFullBlock();
  // The entry of `code`'s stream, made current, or null.
  virtual std::uint8_t* FindEntry(std::int32_t code) = 0;
  // The length given for a missing stream (0).
  virtual std::uint32_t MissingStreamSize() const { return 0; }
  // The step every format shares: keeps flags and code; -1 without a
  // buffer.
  std::int16_t OpenCommon(std::int32_t code, std::uint16_t flags);
  // Reading: the code's stream positioned at 0; -1 when it is missing.
  std::int16_t OpenExisting(std::int32_t code);
  void StartReading(std::uint32_t available);

  Seg* streams_;
  std::uint16_t block_length_ = 0;
  std::uint16_t block_size_;
  std::vector<std::uint8_t> block_;
  std::uint32_t cursor_ = 0;     // next byte to read or write
  std::uint32_t available_ = 0;  // unread bytes, or free bytes when writing
  bool end_ = false;
  std::uint32_t stream_offset_ = 0;
  std::uint16_t flags_ = 0;
  std::int32_t code_ = 0;
  bool scrambled_ = true;
};

}  // namespace po
