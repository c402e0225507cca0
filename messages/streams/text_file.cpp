/*
 * Moves a whole content stream of a message item to or from a DOS file, and gets or sets the class
 * word of sub-streams 0 and 1. Read and Write choose by mode: class words go straight to the
 * stream's entry, transfers to ExportToFile or ImportFile. An export either converts stored text
 * or copies bytes in pieces through the TextItem. The work is done on the item's one current
 * entry, so a lookup changes what the following stream calls touch.
 */
#include "messages/streams/text_file.h"

#include <array>
#include <cstring>

#include "engine/base/engine_error.h"
#include "engine/files/crypt.h"
#include "messages/items/seg.h"
#include "messages/record/stream_entry.h"
#include "messages/streams/dos_files.h"
#include "messages/streams/stored_text.h"
#include "messages/streams/stream_entries.h"
#include "messages/streams/text_item.h"

namespace po {
namespace {

constexpr std::uint32_t kPiece = 512;
constexpr std::uint8_t kDosEndOfText = 0x1A;

// The stream code of a transfer mode: 2 is the body (sub-stream 0), 10
// the body of a file item read without conversion.
std::int32_t StreamCodeOf(std::int32_t mode) {
  if (mode == 2) return 0;
  if (mode == 10) return 8;
  return mode;
}

bool IsExportMode(std::int32_t mode) { return mode == -1 || mode == 1 || mode == 2 || mode == 8 || mode == 10; }
bool IsImportMode(std::int32_t mode) { return mode == -1 || mode == 1 || mode == 2 || mode == 8; }

}  // namespace

TextFile::TextFile(TextItem* inner) : Filter(static_cast<Filter*>(inner)), item_(inner) {}

std::uint8_t* TextFile::FindEntry(std::int32_t code) {
  Seg& streams = item_->streams();
  if (code == 8) return FirstEntry(streams);
  // The cast turns code -1 into 0xFFFF, the number of the raw sub-stream.
  return FindSubStream(streams, code == 2 ? kBodySubStream : static_cast<std::uint16_t>(code));
}

std::int32_t TextFile::ClassWord(std::int32_t mode, void* buffer, bool set) {
  if (buffer == nullptr) return err::kFailure;
  std::uint8_t* field = FindSubStream(item_->streams(), mode == 0x20 ? kBodySubStream : kAttributeSubStream);
  if (field == nullptr) return err::kNoContent;
  StreamEntry entry(field);
  std::uint16_t word = 0;
  if (set) {
    std::memcpy(&word, buffer, sizeof word);
    entry.set_class_word(word);
  } else {
    word = entry.class_word();
    std::memcpy(buffer, &word, sizeof word);
  }
  return err::kOk;
}

std::int32_t TextFile::Read(std::int32_t mode, std::uint32_t, void* buffer) {
  if (mode == 0x20 || mode == 0x40) return ClassWord(mode, buffer, false);
  // The count is ignored here; the buffer must hold a zero-terminated file name.
  if (IsExportMode(mode) && buffer != nullptr) return ExportToFile(mode, static_cast<const char*>(buffer));
  return err::kFailure;
}

std::int32_t TextFile::Write(std::int32_t mode, std::uint32_t, const void* buffer) {
  // Casting const away changes nothing for the caller: with set true, ClassWord only reads the
  // buffer.
  if (mode == 0x20 || mode == 0x40) return ClassWord(mode, const_cast<void*>(buffer), true);
  if (IsImportMode(mode) && buffer != nullptr) return ImportFile(mode, static_cast<const char*>(buffer));
  return err::kFailure;
}

std::int32_t TextFile::ExportToFile(std::int32_t mode, const std::string& name) {
  const std::int32_t code = StreamCodeOf(mode);
  std::uint8_t* field = FindEntry(code);
  if (field == nullptr) return err::kNoContent;
  const std::uint32_t length = StreamEntry(field).length();
  // The room is asked for before the file is created, so a file of that
  // name is left as it was when there is too little.
  if (!HasRoomFor(session(), name, length)) return err::kNoDiskSpace;
  // Mode 10 skips this test, so stored text is then copied out unconverted, mark included.
  if (mode == 8 && IsStoredText()) return ExportText(name) ? err::kOk : err::kFailure;
  return CopyOut(code, name, length);
}

std::int32_t TextFile::CopyOut(std::int32_t code, const std::string& name, std::uint32_t length) {
  if (item_->Open(0, code) != 0) return err::kFailure;
  BufferedOutput out(session(), name);
  if (!out.Create()) {
    item_->Close(code);
    return err::kFailure;
  }
  std::array<std::uint8_t, kPiece> piece{};
  std::uint64_t total = 0;
  // A negative result is nonzero too, so it enters the body and is caught there.
  while (const std::int32_t got = item_->Read(code, kPiece, piece.data())) {
    if (got < 0 || !out.PutAll(piece.data(), static_cast<std::uint32_t>(got))) break;
    total += static_cast<std::uint32_t>(got);
  }
  item_->Close(code);
  const bool written = out.Finish();
  // A failed PutAll leaves its piece out of total, so a copy cut short that way does not match the
  // entry's length and is reported as a failure.
  return written && total == length ? err::kOk : err::kFailure;
}

bool TextFile::IsStoredText() {
  Seg& streams = item_->streams();
  if (FirstEntry(streams) == nullptr) return false;
  // The position afterwards is wherever the comparison stopped, so both export paths rewind before
  // they read.
  RewindStream(streams);
  ScrambleBuffer buffer;
  for (std::uint8_t expected : kStoredTextMagic) {
    const std::uint32_t before = streams.stream_position();
    const std::uint8_t byte = streams.GetScrambledByte(buffer);
    // An unmoved position is how the end of the stream shows, since the returned byte alone cannot
    // tell it; a stream shorter than the mark is therefore not stored text.
    if (streams.stream_position() == before || byte != expected) return false;
  }
  return true;
}

bool TextFile::ExportText(const std::string& name) {
  // IsStoredText has read the mark: the conversion goes on from the sixth
  // byte, with a fresh unit buffer at the same position.
  Seg& streams = item_->streams();
  ScrambleBuffer buffer;
  // Rewinds the entry that IsStoredText made current; nothing here looks it up again, so that call
  // must come first.
  RewindStream(streams);
  for (std::size_t i = 0; i < kStoredTextMagic.size(); ++i) streams.GetScrambledByte(buffer);
  BufferedOutput out(session(), name);
  if (!out.Create()) return false;
  const ByteSource next = [&](std::uint8_t* byte) {
    const std::uint32_t before = streams.stream_position();
    *byte = streams.GetScrambledByte(buffer);
    return streams.stream_position() != before;
  };
  const bool converted = ConvertStoredText(next, [&](std::uint8_t byte) { return out.Put(byte); });
  const bool written = out.Finish();
  return converted && written;
}

std::int32_t TextFile::ImportFile(std::int32_t mode, const std::string& name) {
  File file(session(), name);
  if (!file.Open(kReadShared)) return err::kFailure;
  const std::uint32_t length = file.Length();
  if (!WorkDriveHasRoomFor(session(), length)) {
    file.Close();
    return err::kNoDiskSpace;
  }
  // Select empties an existing stream, so the file is opened and the room checked first: a failure
  // there leaves the old content alone. It gets the mode, not the code, because 2 gives the body
  // the text item type and 0 would not.
  if (item_->Select(mode) != 0) {
    file.Close();
    return err::kFailure;
  }
  const std::int32_t code = StreamCodeOf(mode);
  std::array<std::uint8_t, kPiece> piece{};
  std::uint64_t expected = length;
  std::uint64_t stored = 0;
  bool whole = true;
  for (;;) {
    std::uint32_t got = file.Read(piece.data(), kPiece);
    if (got == 0) break;
    bool at_end_mark = false;
    if (mode == 2) {
      // Text ends at the DOS end-of-text mark: nothing after it is stored.
      if (const void* mark = std::memchr(piece.data(), kDosEndOfText, got)) {
        // In a 700-byte file with the mark at offset 600, the second piece holds 188 bytes and the
        // mark is at 88: got drops to 88, and stored and expected both end as 600.
        got = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(mark) - piece.data());
        at_end_mark = true;
      }
    }
    // A mark on the first byte of a piece leaves nothing to write, but still ends the loop below.
    if (got != 0) {
      const std::int32_t put = item_->Write(code, got, piece.data());
      if (put != static_cast<std::int32_t>(got)) {
        whole = false;
        break;
      }
      stored += got;
    }
    if (at_end_mark) {
      expected = stored;
      break;
    }
  }
  const bool closed = item_->Close(0) == 0;
  file.Close();
  return whole && closed && stored == expected ? err::kOk : err::kFailure;
}

}  // namespace po
