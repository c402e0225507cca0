/*
 * Turns a stored fax item into a PCX picture, and a PCX file into a fax item. ReadHeader checks
 * and amends the stored header, then picks the line source: PCXTrans for PCX data, or Grp3Decode
 * feeding PCXEncode for Group 3. GatherLine appends coded lines to buffer_, from which NextChunk
 * and ExportPcx take pieces of kPcxPiece bytes. They share header_, fill_, lines_ and one reader,
 * so an object goes through its picture once. ImportPcx uses none of this state and writes
 * straight to a new stream.
 */
#include "messages/streams/pcx_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/base/engine_error.h"
#include "messages/items/item.h"
#include "messages/items/seg.h"
#include "messages/record/stream_entry.h"
#include "messages/streams/dos_files.h"
#include "messages/streams/fax_decrypt.h"
#include "messages/streams/grp3_decode.h"
#include "messages/streams/pcx_runs.h"
#include "messages/streams/stream_entries.h"

namespace po {
namespace {

// Has to hold kPcxPiece bytes plus one coded line, or two copies of it when lines are doubled,
// since GatherLine is called with up to that much still waiting.
constexpr std::uint32_t kGatherBuffer = 8192;
constexpr std::uint8_t kGroup3Encoding = 3;

}  // namespace

PCXFile::PCXFile(EngineObject* items) : Filter(items), reader_(std::make_unique<FaxDecrypt>(items)) {
  buffer_.resize(kGatherBuffer);
  set_inner(reader_.get());
}

PCXFile::PCXFile(Seg* streams)
    : Filter(static_cast<EngineObject*>(nullptr)), reader_(std::make_unique<FaxDecrypt>(streams)) {
  buffer_.resize(kGatherBuffer);
  set_inner(reader_.get());
}

PCXFile::~PCXFile() = default;

std::int32_t PCXFile::ReadHeader() {
  // header_ is set only after the checks have passed, so later calls return at once.
  if (header_) return err::kOk;
  std::array<std::uint8_t, kPcxHeaderSize> bytes{};
  if (reader_->Read(7, kPcxHeaderSize, bytes.data()) != static_cast<std::int32_t>(kPcxHeaderSize)) {
    return err::kFailure;
  }
  PcxHeader h(bytes.data());
  if (h.xmax() < h.xmin() || h.ymax() < h.ymin()) return err::kInvalidFile;
  group3_ = h.Byte(pcx_at::kEncoding) == kGroup3Encoding;
  if (group3_) {
    // Rounds the width up to whole bytes: 0 to 1700 is 1,701 pixels, giving 1708 >> 3 = 213 bytes
    // and a new xmax of 1703. The 32-bit sums let the check below see an xmax past 16 bits.
    const std::uint32_t bytes_per_line = (std::uint32_t{h.xmax()} - h.xmin() + 8) >> 3;
    const std::uint32_t xmax = h.xmin() + 8 * bytes_per_line - 1;
    if (bytes_per_line > kMaxGroup3LineBytes || xmax > 0xFFFF) return err::kInvalidFile;
    // Group 3 lines are handed out run-length coded, so the header says 1. These fields are set
    // before CountGroup3Lines, which sizes its line from them.
    h.SetByte(pcx_at::kEncoding, 1);
    h.SetWord(pcx_at::kBytesPerLine, static_cast<std::uint16_t>(bytes_per_line));
    h.SetWord(pcx_at::kXMax, static_cast<std::uint16_t>(xmax));
  } else if (h.bytes_per_line() > kMaxPcxLineBytes) {
    return err::kInvalidFile;
  }
  std::uint32_t height = h.height();
  if (group3_) {
    // The first line that does not decode ends the picture: the header
    // handed out claims only the lines there are.
    height = CountGroup3Lines(h, height);
    if (height == 0) return err::kFailure;
  }
  doubling_ = h.Byte(pcx_at::kLineDoubling) != 0;
  // Doubled lines count twice: 1,100 lines from ymin 0 give ymax 2199. The flag is then cleared
  // because GatherLine really repeats the line.
  const std::uint32_t ymax = h.ymin() + (doubling_ ? 2 : 1) * height - 1;
  if (ymax > 0xFFFF) return err::kInvalidFile;
  h.SetWord(pcx_at::kYMax, static_cast<std::uint16_t>(ymax));
  h.SetByte(pcx_at::kLineDoubling, 0);
  header_ = h;
  if (group3_) {
    // Takes a pointer into header_, so header_ has to be filled first.
    decoder_ = std::make_unique<Grp3Decode>(reader_.get(), &*header_);
    line_source_ = std::make_unique<PCXEncode>(decoder_.get());
  } else {
    line_source_ = std::make_unique<PCXTrans>(reader_.get());
  }
  return err::kOk;
}

std::uint32_t PCXFile::CountGroup3Lines(const PcxHeader& header, std::uint32_t most) {
  // A reader of its own over the same streams; the filter's reader has
  // read only the header and starts its data afresh.
  FaxDecrypt counter(&reader_->streams());
  // Read only to move the counter on to the data; decoding goes by the amended header.
  std::array<std::uint8_t, kPcxHeaderSize> stored{};
  if (counter.Read(7, kPcxHeaderSize, stored.data()) != static_cast<std::int32_t>(kPcxHeaderSize)) return 0;
  Grp3Decode decoder(&counter, &header);
  std::vector<std::uint8_t> line(header.bytes_per_line());
  std::uint32_t lines = 0;
  while (lines < most && decoder.DecodeLine(line.data())) ++lines;
  return lines;
}

bool PCXFile::GatherLine() {
  if (lines_ended_ || !line_source_ || !header_) return false;
  const std::uint32_t bytes = header_->bytes_per_line();
  const std::int32_t got = line_source_->Read(1, bytes, buffer_.data() + fill_);
  if (got <= 0) {
    lines_ended_ = true;
    return false;
  }
  const auto coded = static_cast<std::uint32_t>(got);
  fill_ += coded;
  // Counts a doubled line once; ExportPcx multiplies by its factor.
  ++lines_;
  if (doubling_) {
    std::memcpy(buffer_.data() + fill_, buffer_.data() + fill_ - coded, coded);
    fill_ += coded;
  }
  return true;
}

std::int32_t PCXFile::HandOutHeader(std::uint8_t* out) {
  // Only state 0 gives the header; state 1 then opens the way to the lines in BitmapLine and mode
  // 9.
  if (state_ != 0 || ReadHeader() != err::kOk) return 0;
  std::memcpy(out, header_->data(), kPcxHeaderSize);
  state_ = 1;
  return static_cast<std::int32_t>(kPcxHeaderSize);
}

std::int32_t PCXFile::NextChunk(std::uint32_t n, std::uint8_t* out) {
  // Gathers until more than one piece waits or the lines end. With kPcxPiece + 300 bytes, one
  // piece goes out and 300 move to the front; a remainder of kPcxPiece or less goes out whole at
  // the end.
  while (fill_ <= kPcxPiece && GatherLine()) {
  }
  if (fill_ > kPcxPiece) {
    if (n < kPcxPiece) return 0;
    std::memcpy(out, buffer_.data(), kPcxPiece);
    std::memmove(buffer_.data(), buffer_.data() + kPcxPiece, fill_ - kPcxPiece);
    fill_ -= kPcxPiece;
    return static_cast<std::int32_t>(kPcxPiece);
  }
  if (fill_ == 0 || n < fill_) return 0;
  std::memcpy(out, buffer_.data(), fill_);
  const auto given = static_cast<std::int32_t>(fill_);
  fill_ = 0;
  return given;
}

std::int32_t PCXFile::BitmapLine(std::uint32_t n, std::uint8_t* out) {
  if (state_ != 1 || !line_source_) return 0;
  if (group3_) return decoder_->Read(1, n, out);
  // A run is expanded whole and may reach past n: it is made in a line of
  // the filter's own, and the caller gets at most the n bytes it asked for.
  std::vector<std::uint8_t> line(std::size_t{n} + kRunOverhang);
  const std::int32_t made = line_source_->Read(10, n, line.data());
  const std::uint32_t given = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(made, 0)), n);
  std::memcpy(out, line.data(), given);
  return static_cast<std::int32_t>(given);
}

std::int32_t PCXFile::Read(std::int32_t mode, std::uint32_t n, void* buffer) {
  if (buffer == nullptr) return err::kFailure;
  auto* out = static_cast<std::uint8_t*>(buffer);
  // In modes 3 and 12 buffer is a file name, in 1, 7 and 9 a destination. Mode 9 gives the header
  // on its first call and pieces after that.
  switch (mode) {
    case 1: return BitmapLine(n, out);
    case 3: return ExportPcx(static_cast<const char*>(buffer));
    case 7: return HandOutHeader(out);
    case 9:
      if (state_ == 0) return n >= kPcxHeaderSize ? HandOutHeader(out) : 0;
      return NextChunk(n, out);
    case 11: {
      const std::uint16_t flag = doubling_ ? 1 : 0;
      std::memcpy(out, &flag, sizeof flag);
      return err::kFailure;
    }
    case 12: return ExportRaw(static_cast<const char*>(buffer));
    default: return err::kFailure;
  }
}

std::uint32_t PCXFile::StoredLength() {
  std::uint8_t* field = FirstEntry(reader_->streams());
  return field != nullptr ? StreamEntry(field).length() : 0;
}

std::int32_t PCXFile::ExportPcx(const std::string& name) {
  if (const std::int32_t read = ReadHeader(); read != err::kOk) return read;
  // PCX data comes out at least as long as it is stored; Group 3 data is
  // recoded, so only its header is known in advance.
  const std::uint32_t needed = group3_ ? kPcxHeaderSize : StoredLength();
  if (!HasRoomFor(session(), name, needed)) return err::kNoDiskSpace;
  BufferedOutput out(session(), name);
  if (!out.Create()) return err::kFailure;
  if (!out.PutAll(header_->data(), kPcxHeaderSize)) {
    out.Finish();
    return err::kFailure;
  }
  // Lines already taken through NextChunk are left out of this export's count.
  const std::uint32_t first_line = lines_;
  bool written = true;
  while (written && GatherLine()) {
    if (fill_ <= kPcxPiece) continue;
    written = out.PutAll(buffer_.data(), kPcxPiece);
    std::memmove(buffer_.data(), buffer_.data() + kPcxPiece, fill_ - kPcxPiece);
    fill_ -= kPcxPiece;
  }
  if (written) written = out.PutAll(buffer_.data(), fill_);
  fill_ = 0;
  // The header claims the lines that were written: a damaged line ends the
  // picture, and a reader must not look for lines that are not there.
  const std::uint32_t lines = lines_ - first_line;
  const std::uint32_t factor = doubling_ ? 2 : 1;
  // header_ holds the doubled height, so 2200 stands for 1,100 source lines.
  const std::uint32_t claimed = header_->height() / factor;
  if (written && lines == 0) {
    out.Finish();
    return err::kFailure;
  }
  // Only a copy of the header is changed. With doubling, ymin 0 and 900 lines written, ymax
  // becomes 1799.
  if (written && lines < claimed) {
    PcxHeader shown = *header_;
    shown.SetWord(pcx_at::kYMax, static_cast<std::uint16_t>(shown.ymin() + factor * lines - 1));
    written = out.file().Seek(0) && out.file().Write(shown.data(), kPcxHeaderSize) == kPcxHeaderSize;
  }
  const bool finished = out.Finish();
  return written && finished ? err::kOk : err::kNoDiskSpace;
}

std::int32_t PCXFile::ExportRaw(const std::string& name) {
  if (const std::int32_t read = ReadHeader(); read != err::kOk) return read;
  if (!group3_) return ExportPcx(name);
  const std::uint32_t length = StoredLength();
  // The test keeps the unsigned subtraction from wrapping when the stream is shorter than its
  // header.
  if (!HasRoomFor(session(), name, length > kPcxHeaderSize ? length - kPcxHeaderSize : 0)) return err::kNoDiskSpace;
  BufferedOutput out(session(), name);
  if (!out.Create()) return err::kFailure;
  // The reader is about to be moved by hand, so line decoding ends here; line_source_ goes first
  // because it was built on decoder_.
  line_source_.reset();
  decoder_.reset();
  Seg& streams = reader_->streams();
  bool written = true;
  // Skips the header, leaving fax data only. ImportPcx stores the header as a unit of its own, so
  // the data units start right behind it.
  if (FirstEntry(streams) != nullptr && streams.SeekStream(kPcxHeaderSize, 0) == err::kOk) {
    std::array<std::uint8_t, kFaxDataUnit> unit{};
    while (written) {
      const std::int32_t got = reader_->Read(9, kFaxDataUnit, unit.data());
      if (got <= 0) break;
      written = out.PutAll(unit.data(), static_cast<std::uint32_t>(got));
    }
  }
  const bool finished = out.Finish();
  return written && finished ? err::kOk : err::kNoDiskSpace;
}

std::int32_t PCXFile::ImportPcx(const std::string& name) {
  if (owner() == nullptr) return err::kFailure;
  File file(session(), name);
  if (!file.Open(kReadShared)) return err::kFailure;
  std::array<std::uint8_t, kFaxDataUnit> piece{};
  if (file.Read(piece.data(), kPcxHeaderSize) != kPcxHeaderSize) {
    file.Close();
    return err::kFailure;
  }
  // Header and disk space are checked before a stream is added, so a refused file leaves the item
  // as it was.
  if (!CheckHeader(PcxHeader(piece.data()))) {
    file.Close();
    return err::kInvalidFile;
  }
  const std::uint32_t length = file.Length();
  if (!WorkDriveHasRoomFor(session(), length)) {
    file.Close();
    return err::kNoDiskSpace;
  }
  Seg streams(owner(), kStreamSelector);
  if (streams.Add(nullptr, 0, nullptr) != err::kOk || streams.CurrentEntryField() == nullptr) {
    file.Close();
    return err::kFailure;
  }
  StreamEntry(streams.CurrentEntryField()).set_item_type(item_type::kFax);
  bool whole = streams.WriteStream(kPcxHeaderSize, piece.data(), true) == kPcxHeaderSize;
  // Compared with the file's length at the end, so a file that gave out early is reported as a
  // failure.
  std::uint64_t total = kPcxHeaderSize;
  while (whole) {
    const std::uint32_t got = file.Read(piece.data(), kFaxDataUnit);
    if (got == 0) break;
    whole = streams.WriteStream(got, piece.data(), true) == got;
    total += got;
  }
  streams.FlushStream();
  file.Close();
  return whole && total == length ? err::kOk : err::kFailure;
}

// buffer is the name of the file to import; the byte count is not used.
std::int32_t PCXFile::Write(std::int32_t mode, std::uint32_t, const void* buffer) {
  if (mode != 16 || buffer == nullptr) return err::kFailure;
  return ImportPcx(static_cast<const char*>(buffer));
}

}  // namespace po
