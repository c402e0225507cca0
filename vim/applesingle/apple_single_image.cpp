/*
 * Presents a stored item as one continuous file without ever building it whole. The constructor
 * opens the item's streams, takes the fork lengths and builds the header in memory; reads then map
 * a file position to the header or to a seek in a fork. The entry offsets written in the header
 * and the pieces used for reading must describe the same layout: header, resource fork, data fork.
 * An empty header marks an image that could not be built, and both read functions check for it
 * first.
 */
#include "vim/applesingle/apple_single_image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/flat/flat_api.h"
#include "messages/items/item.h"
#include "messages/streams/item_buf.h"
#include "vim/applesingle/apple_single_format.h"
#include "vim/applesingle/apple_single_import.h"
#include "vim/engine_wrappers.h"
#include "vim/item_sink.h"

namespace po::vim {

using namespace apple_single;

namespace {

constexpr int kReadStream = 1;
constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);
constexpr std::size_t kTitleBuffer = 256;
// Real name, icon, dates and Finder information.
constexpr std::uint32_t kRecordEntriesSize = kIconSize + kDatesSize + 2 * kFinderInfoSize;

std::uint32_t StreamLength(ItemStream* stream) {
  std::uint32_t length = 0;
  // A length that cannot be read counts as 0, so the fork contributes no bytes.
  if (GetItemStreamAttribute(stream, kAttrStreamSize, &length, sizeof length) != 0) return 0;
  return length;
}

// Reads `n` bytes of a stream from its current position; how many came.
std::uint32_t ReadFully(ItemStream* stream, std::uint8_t* out, std::uint32_t n) {
  std::uint32_t got = 0;
  while (got < n) {
    const std::uint32_t more = ReadItemStream(stream, out + got, n - got);
    // A zero count ends the loop, and a count above what was asked for is not added, so the total
    // never exceeds `n`.
    if (more == 0 || more > n - got) break;
    got += more;
  }
  return got;
}

}  // namespace

AppleSingleImage::AppleSingleImage(EngineObject* items) {
  std::uint16_t type = 0;
  // For another item type the data fork keeps its null stream and zero length, and so gets no
  // table entry.
  if (GetAttribute(items, kAttrItemType, &type, sizeof type) == 0 && type == item_type::kFile) {
    data_.stream = OpenItemStream(items, kDataForkStream, kReadStream);
    data_.length = StreamLength(data_.stream);
  }
  resource_.stream = OpenItemStream(items, kResourceForkStream, kReadStream);
  resource_.length = StreamLength(resource_.stream);
  info_ = OpenItemStream(items, kMacInfoStream, kReadStream);
  if (info_ == nullptr) {
    CloseItemStream(resource_.stream);
    // Forgetting the closed stream keeps the destructor from closing it a second time. The header
    // stays empty on this path.
    resource_ = Fork{};
    return;
  }
  char title[kTitleBuffer] = {};
  if (GetAttributeTranslated(items, kTitle, title, sizeof title) != 0) title[0] = '\0';
  // Forces a terminator, so the title is at most 255 characters whatever the call wrote.
  title[kTitleBuffer - 1] = '\0';
  std::uint8_t record[kInfoRecordSize];
  // A short record leaves the header empty, which is what has_header() reports.
  if (ReadFully(info_, record, kInfoRecordSize) == kInfoRecordSize) BuildHeader(title, record);
}

AppleSingleImage::~AppleSingleImage() {
  CloseItemStream(info_);
  CloseItemStream(resource_.stream);
  CloseItemStream(data_.stream);
}

void AppleSingleImage::BuildHeader(const std::string& title, const std::uint8_t* record_bytes) {
  // DecodeInfoRecord takes an array of exactly 364 bytes, which a pointer cannot bind to, hence
  // the copy.
  std::uint8_t copy[kInfoRecordSize];
  std::memcpy(copy, record_bytes, kInfoRecordSize);
  const MacInfoRecord record = DecodeInfoRecord(copy);
  struct Planned {
    std::uint32_t id;
    std::uint32_t length;
  };
  // The order here is the order of the data in the file, since offsets are a running sum of the
  // lengths. The real name must stay first because the size below takes its length from
  // entries[0].
  std::vector<Planned> entries = {{entry::kRealName, static_cast<std::uint32_t>(title.size())},
                                  {entry::kIcon, kIconSize},
                                  {entry::kFileDates, kDatesSize},
                                  {entry::kFinderInfo, 2 * kFinderInfoSize}};
  // The test is for an open stream, not for content: an empty fork still gets an entry, of length
  // 0.
  if (resource_.stream != nullptr) entries.push_back({entry::kResourceFork, resource_.length});
  if (data_.stream != nullptr) entries.push_back({entry::kDataFork, data_.length});
  const auto count = static_cast<std::uint32_t>(entries.size());
  // With a 5-character title and both forks, the table ends at 26 + 6 * 12 = 98 and the header at
  // 98 + 304 + 5 = 407. The name then lies at 98, the icon at 103, the dates at 359, the Finder
  // information at 375 and the resource fork at 407.
  const std::uint32_t size = kHeaderSize + kDescriptorSize * count + kRecordEntriesSize + entries[0].length;
  header_.assign(size, 0);
  WriteBe32(&header_[0], kMagic);
  WriteBe32(&header_[4], kVersion2);
  WriteBe16(&header_[kCountOffset], static_cast<std::uint16_t>(count));
  std::uint32_t offset = kHeaderSize + kDescriptorSize * count;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t* descriptor = &header_[kHeaderSize + kDescriptorSize * i];
    WriteBe32(descriptor, entries[i].id);
    WriteBe32(descriptor + 4, offset);
    WriteBe32(descriptor + 8, entries[i].length);
    offset += entries[i].length;
  }
  // The data must be written in the order planned above, or the offsets in the table would point
  // at the wrong entries.
  std::uint8_t* at = &header_[kHeaderSize + kDescriptorSize * count];
  at = std::copy(title.begin(), title.end(), at);
  at = std::copy(record.icon.begin(), record.icon.end(), at);
  // The record holds no access date; the fourth value, 0, is written as the unknown date.
  for (std::uint32_t date : {record.created, record.modified, record.backed_up, std::uint32_t{0}}) {
    WriteBe32(at, AppleSingleDate(date));
    at += 4;
  }
  at = std::copy(record.finder_info.begin(), record.finder_info.end(), at);
  std::copy(record.extended_finder_info.begin(), record.extended_finder_info.end(), at);
}

std::uint32_t AppleSingleImage::Size() const {
  return static_cast<std::uint32_t>(header_.size()) + resource_.length + data_.length;
}

bool AppleSingleImage::ReadFork(const Fork& fork, std::uint32_t offset, std::uint8_t* out, std::uint32_t n) {
  // Seeking before each read makes it independent of where the last one left the stream.
  if (SeekItemStream(fork.stream, offset, 0) != offset) return false;
  return ReadFully(fork.stream, out, n) == n;
}

VimStatus AppleSingleImage::ReadAt(std::uint32_t position, std::uint8_t* out, std::uint32_t n,
                                   std::uint32_t* delivered) {
  *delivered = 0;
  if (!has_header()) return MakeVimStatus(status::kOutOfMemory);
  const std::uint32_t header_size = static_cast<std::uint32_t>(header_.size());
  struct Piece {
    std::uint32_t start;
    std::uint32_t length;
    const Fork* fork;  // null: the header
  };
  // Starts follow from the lengths before them, so an absent fork is an empty piece that no
  // position falls in.
  const Piece pieces[] = {{0, header_size, nullptr},
                          {header_size, resource_.length, &resource_},
                          {header_size + resource_.length, data_.length, &data_}};
  for (const Piece& piece : pieces) {
    if (n == 0) break;
    // The first test keeps the unsigned subtraction from wrapping. A position at or past the end
    // matches no piece and gives status 0 with nothing delivered.
    if (position < piece.start || position - piece.start >= piece.length) continue;
    const std::uint32_t offset = position - piece.start;
    const std::uint32_t take = std::min(n, piece.length - offset);
    if (piece.fork == nullptr) {
      std::memcpy(out, header_.data() + offset, take);
    } else if (!ReadFork(*piece.fork, offset, out, take)) {
      return MakeVimStatus(status::kFailure);
    }
    out += take;
    n -= take;
    // Moving the position on lets one read cross pieces: with a 407-byte header, 50 bytes from 400
    // take 7 from the header and 43 from the start of a long enough resource fork.
    position += take;
    *delivered += take;
  }
  return 0;
}

VimStatus ReadAppleSingle(VimBufferDesc& desc, ItemSink& sink, AppleSingleImage& image) {
  if (!image.has_header()) return MakeVimStatus(status::kOutOfMemory);
  std::uint32_t delivered = 0;
  VimStatus result = 0;
  for (std::uint32_t room; result == 0 && (room = sink.Space()) > 0;) {
    std::uint32_t got = 0;
    // Reads straight into the sink's buffer, never more than its free space; PutBlock then
    // accounts for the bytes. If a fork fails after earlier pieces were read, those bytes still
    // reach the sink, but the descriptor stays unchanged.
    result = image.ReadAt(desc.position + delivered, sink.data(), room, &got);
    if (got == 0) break;
    if (sink.PutBlock(got, false) != got) return MakeVimStatus(status::kWriteFailure);
    delivered += got;
  }
  if (result == 0) result = sink.status();
  if (result != 0) return result;
  desc.size = delivered;
  desc.position += delivered;
  return 0;
}

}  // namespace po::vim
