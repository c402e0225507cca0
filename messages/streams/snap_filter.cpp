#include "messages/streams/snap_filter.h"

#include <array>

#include "engine/base/engine_error.h"
#include "messages/items/seg.h"
#include "messages/record/stream_entry.h"
#include "messages/streams/dos_files.h"
#include "messages/streams/image_file_header.h"
#include "messages/streams/stream_entries.h"

namespace po {

SnapFilter::SnapFilter(EngineObject* items) : Filter(items), streams_(std::make_unique<Seg>(items, kStreamSelector)) {}

SnapFilter::~SnapFilter() = default;

std::int32_t SnapFilter::Read(std::int32_t mode, std::uint32_t, void* buffer) {
  if (mode != 4 || buffer == nullptr) return err::kFailure;
  return ExportToFile(static_cast<const char*>(buffer));
}

std::int32_t SnapFilter::ExportToFile(const std::string& name) {
  Seg& streams = *streams_;
  std::uint8_t* first = FirstEntry(streams);
  if (first == nullptr) return err::kFailure;
  // The first stream is the header when its sub-stream is -1, and the
  // picture follows; otherwise the picture comes first and a second
  // stream, when there is one, is the header.
  const bool header_first = StreamEntry(first).sub_stream() == kRawSubStream;
  const std::uint32_t data_id = header_first ? 2 : 1;
  const std::uint32_t header_id = header_first ? 1 : 2;
  if (streams.Count() < data_id) return err::kFailure;
  ImageFileHeader header = ImageHeaderLead();
  std::uint32_t header_size = kImageFileHeaderSize;
  if (streams.Count() >= header_id) {
    streams.SetCurrent(header_id);
    RewindStream(streams);
    header_size = kImageHeaderLead + streams.ReadStream(kImageHeaderBody, header.data() + kImageHeaderLead, false);
  } else {
    streams.SetCurrent(data_id);
    const StreamEntry data(streams.CurrentEntryField());
    header = MakeImageFileHeader(data.sub_stream(), data.class_word());
  }
  streams.SetCurrent(data_id);
  const std::uint32_t length = StreamEntry(streams.CurrentEntryField()).length();
  // The room is asked for before the file is created, so that a file of
  // that name is not emptied for an export that cannot be made.
  if (!HasRoomFor(session(), name, std::uint64_t{length} + kImageFileHeaderSize)) return err::kNoDiskSpace;
  BufferedOutput out(session(), name);
  if (!out.Create()) return err::kFailure;
  if (!out.PutAll(header.data(), header_size)) {
    out.Finish();
    return err::kFailure;
  }
  RewindStream(streams);
  std::array<std::uint8_t, 512> piece{};
  std::uint64_t copied = 0;
  bool written = true;
  while (written) {
    const std::uint32_t got = streams.ReadStream(static_cast<std::uint32_t>(piece.size()), piece.data(), false);
    if (got == 0) break;
    written = out.PutAll(piece.data(), got);
    copied += got;
  }
  const bool finished = out.Finish();
  return written && finished && copied == length ? err::kOk : err::kFailure;
}

}  // namespace po
