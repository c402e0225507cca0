#pragma once
// The record buffer of every message object: a HeadStrm whose buffer holds
// the record's loaded part, with the operations on its tagged fields.
//
// A stored record is loaded in up to three steps, each when first needed:
// the header (HeadStrm::Load), the leading part (LoadedLength), and the
// trailing part, which for a record composed by this engine (one with a
// type-31 author in its leading part) is read only when a search passes the
// leading part. Every field walk must end exactly at its part's end, and
// every fixed entry must name bytes inside the body, or the load fails.
// After the trailing part is in, blind recipients that the reader may not
// see are hidden in memory (their type becomes 30).
//
// Offsets are byte offsets in the buffer; 0 means "no field". The loaded
// part never reaches 4,096 bytes: appends and inserts that would are
// refused and leave the buffer as it was (but for the address roll-back of
// AppendField).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/record/head_strm.h"
#include "messages/record/temp_stream_files.h"

namespace po {

// Who reads a record, for hiding blind recipients: the display name (first
// name first) of the logged-in entry and whether that entry is a post
// office.
struct RecordReader {
  std::string display_name;
  bool post_office = false;
};

// Writes the data of the fixed entries of a record being stored.
class EntryDataSource {
 public:
  virtual ~EntryDataSource() = default;
  // Writes the `length` bytes of the data of entry `index` (0-based, in
  // record order) at the file's position, in the units its reader uses.
  // False when they could not be written whole.
  virtual bool WriteEntryData(std::uint32_t index, std::uint32_t length, MsgPT& file) = 0;
};

// Where Store put a record; error 0 on success.
struct StoredRecord {
  EngineError error = 0;
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  std::int32_t position = -1;
};

class HeadBuf : public HeadStrm {
 public:
  // A stored record of the message database (position looked up on first
  // need), a record at `position` of another file, or with slot 0 and no
  // file a new record whose loaded length is 32.
  HeadBuf(Session* session, std::uint32_t slot, std::uint32_t expected_sequence, MsgPT* file = nullptr,
          std::int32_t position = -1);

  // A copy of `source`'s loaded part (buffer and both lengths) with its
  // position (-1 when the source cannot be loaded), as a record not stored
  // (slot 0) that holds no reference on the source. The copy belongs to the
  // message database; the positions of a source's entries still name
  // places in the source's file, so a copy of a record of another file (an
  // archive) is stored with the entries' data taken from there.
  explicit HeadBuf(HeadBuf& source);

  void Rebind(std::uint32_t slot, std::uint32_t expected_sequence, std::int32_t position = -1) override;
  void InitNew() override;

  // The loaded length, loading the leading part of a stored record first;
  // 0 when it cannot be loaded.
  std::uint32_t LoadedLength();
  // Loads the trailing part too; false when the record cannot be loaded.
  bool LoadAll();

  // The first field at or after `*position` (32 without one) that `code`
  // selects, or 0. A given position is advanced past every field examined,
  // the found one included. Loads the trailing part when the search gets
  // there, except for the codes of fields that only the leading part holds.
  std::uint32_t FindField(std::uint32_t code, std::uint32_t* position = nullptr);
  // Appends a field at the end of the loaded part. `value` by code: no data
  // for 0x20004000 (receipt wanted), a 16-bit number whose low byte is
  // stored for 0x20400000 (priority), 2 bytes for 0x0800001C (flags), 12
  // for 0x0800001D (ClientStamp), a zero-terminated text for every other
  // code (an empty text has no data bytes, except the subject's, which
  // keeps its zero). False when it does not fit; a route or alias that
  // does not fit behind a recipient just appended takes that recipient
  // back with it.
  bool AppendField(std::uint32_t code, const void* value);
  // Opens room for a zeroed field of `data_length` bytes at `offset`.
  bool InsertField(std::uint32_t offset, std::uint32_t code, std::uint32_t data_length);
  // Inserts a field with its value (as AppendField takes it) at `offset`.
  bool InsertValue(std::uint32_t offset, std::uint32_t code, const void* value);
  bool DeleteField(std::uint32_t offset);
  // Deletes every field that `code` selects.
  void DeleteAll(std::uint32_t code);
  // The n-th content-stream entry (from 0), or null when n is not below the
  // header's entry count.
  const std::uint8_t* EntryAt(std::uint32_t n);

  // The record-level attribute `code` relative to the field at
  // `field_offset`, into the caller's buffer or one allocated for the
  // caller; null for none (a caller's buffer then holds an empty text or 0
  // where the code names a text or a length).
  void* GetSpecial(std::uint32_t code, void* buffer, std::size_t size, std::uint32_t field_offset);

  // Writes header and leading part (two units) at the file's position.
  bool Write();
  // Writes the trailing part (one unit) at the file's position; `flush`
  // then writes what the file holds, padded to a whole 512-byte block.
  // 0 or -1.
  int WriteTrailing(bool flush);

  // Stores a new record in the message database with `reference_count`
  // references: every field before the author goes to the leading part,
  // the author field and everything behind it to the trailing part, the
  // entries' data (from `bodies`) between them. Space, slot and sequence
  // number come from the message database's allocation; header, rest of
  // the leading part, each entry's data and the trailing part are written
  // as units at its start, and the write is flushed padded to a whole
  // 512-byte block. The buffer is then bound to the stored record.
  // Without `bodies` the entries' data comes from the record's content
  // streams and attached messages (StreamBodies; the record must then be
  // held by a shared_ptr). Once stored, the streams' scratch files go.
  // -1 for a record without author field, with a type-31 author that has
  // no route field behind it, whose entries' data cannot be had, or that
  // cannot be written (its space is given back); -3 when there is no room.
  // A refused store leaves header and entries as they were.
  StoredRecord Store(std::int16_t reference_count, EntryDataSource* bodies = nullptr);

  // The field at `offset` of the loaded part: true when a whole field
  // starts there.
  bool IsField(std::uint32_t offset) const;
  std::uint8_t FieldType(std::uint32_t offset) const { return buffer_[offset]; }
  std::uint8_t FieldLength(std::uint32_t offset) const { return buffer_[offset + 1]; }
  const std::uint8_t* FieldData(std::uint32_t offset) const { return buffer_.get() + offset + 2; }
  // The data of the field at `offset` to be written in place (a fixed
  // entry's words and values); its size stays.
  std::uint8_t* MutableFieldData(std::uint32_t offset) { return buffer_.get() + offset + 2; }
  std::uint32_t NextField(std::uint32_t offset) const { return offset + 2 + FieldLength(offset); }
  // Changes the type byte of the field at `offset` (its size stays).
  void SetFieldType(std::uint32_t offset, std::uint8_t type) { buffer_[offset] = type; }
  // A field's data as a text: up to its first zero byte.
  std::string FieldText(std::uint32_t offset) const;

  const std::uint8_t* bytes() const { return buffer_.get(); }
  std::uint32_t loaded_extent() const { return loaded_extent_; }
  std::uint32_t address_mark() const { return address_mark_; }
  // The scratch files of the streams of a record being composed, made on
  // first use; null when they cannot be made.
  TempStreamFiles* StreamFiles();
  // The stored message this record was made from and carries as an
  // attached message (a forward's source), or null. Holding it keeps the
  // buffer in memory; the stored reference that keeps the record alive is
  // taken and given back by whoever sets it (HeadStrm::AdjustRefCount),
  // since releasing a buffer writes nothing.
  const std::shared_ptr<HeadBuf>& source_record() const { return source_record_; }
  void set_source_record(std::shared_ptr<HeadBuf> source) { source_record_ = std::move(source); }

  // The reader for hiding blind recipients; by default the session's
  // logged-in entry.
  void set_reader(std::optional<RecordReader> reader) { reader_ = std::move(reader); }

 private:
  // Sets the flag word of the first attached message to 1 when one of the
  // first `stream_entries` entries had no position before the layout (its
  // data composed in this message). `former` holds (entry, position) in
  // record order.
  void MarkOwnContent(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& former,
                      std::uint16_t stream_entries);
  bool LoadLeading();
  bool LoadTrailing();
  // True when the fields from 32 end exactly at `end`; with `check_entries`
  // the fixed entries must also name bytes inside the body.
  bool FieldsEndAt(std::uint32_t end, bool check_entries, bool* composed_author) const;
  bool EntryInsideBody(std::uint32_t offset, const MsgRecordHeader& header) const;
  void HideBlindRecipients();
  RecordReader Reader() const;
  // The data a field of `code` takes from `value`; false for a value that
  // is too long.
  static bool FieldData(std::uint32_t code, const void* value, std::uint8_t* data, std::uint32_t* length);
  bool PlaceField(std::uint32_t offset, std::uint32_t code, const std::uint8_t* data, std::uint32_t length);
  std::uint32_t FindAfterGroup(std::uint32_t offset, std::uint8_t wanted, bool include_alias) const;
  void* TextOf(std::uint32_t offset, void* buffer, std::size_t size) const;
  void* LengthOf(std::uint32_t offset, void* buffer, std::size_t size) const;
  // Ensures the whole loaded part is in memory before a change.
  bool ReadyForChange();

  std::uint32_t loaded_extent_ = 0;
  std::uint32_t loaded_length_ = 0;
  std::uint32_t address_mark_ = 0;
  std::optional<RecordReader> reader_;
  std::unique_ptr<TempStreamFiles> stream_files_;
  std::shared_ptr<HeadBuf> source_record_;
};

}  // namespace po
