/*
 * Decodes an AppleSingle file into its version, fork ranges, name, icon, dates and Finder
 * information. The header comes first, then the entry table, then the single entries; the order
 * matters because ReadTable checks that each entry lies inside the file before its range is used.
 * Forks are recorded as offset and length only, so none of their data is loaded. Results are
 * stored as they are read, so a status other than 0 can come with partly filled contents.
 */
#include "vim/applesingle/apple_single_decode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vim/vim_status.h"

namespace po::vim {

using namespace apple_single;

bool MemoryAppleSingleFile::ReadAt(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t n) {
  // Testing the offset first keeps the subtraction from wrapping, and the sum offset + n, which
  // could wrap, is never formed. With 100 bytes, offset 90 allows up to 10.
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  std::memcpy(buffer, bytes_.data() + offset, n);
  return true;
}

namespace {

struct Entry {
  std::uint32_t id = 0;
  ByteRange range;
};

// Version 1 is split in two because the dates are read only from its Macintosh variant.
enum class Kind { kNone, kVersion1Macintosh, kVersion1Other, kVersion2 };

Kind KindOf(const std::uint8_t (&header)[kHeaderSize]) {
  const std::uint8_t* filler = header + kFillerOffset;
  // Version 2 has zeros in the bytes where version 1 names its home file system, so the filler
  // tells the two apart.
  if (ReadBe32(header) == kMagic && std::all_of(filler, filler + kFillerSize, [](std::uint8_t b) { return b == 0; })) {
    return Kind::kVersion2;
  }
  if (ReadBe32(header + 4) != kVersion1) return Kind::kNone;
  for (std::size_t i = 0; i < kHomeFileSystems.size(); ++i) {
    if (std::memcmp(filler, kHomeFileSystems[i], kFillerSize) == 0) {
      // The Macintosh must stay first in kHomeFileSystems, since the index alone picks the
      // variant.
      return i == 0 ? Kind::kVersion1Macintosh : Kind::kVersion1Other;
    }
  }
  return Kind::kNone;
}

// The first entry of `id`, or none.
const Entry* Find(const std::vector<Entry>& entries, std::uint32_t id) {
  const auto found = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
  return found != entries.end() ? &*found : nullptr;
}

class Decoder {
 public:
  Decoder(AppleSingleFile& file, AppleSingleContents& out) : file_(file), out_(out) {}
  std::uint16_t Decode();

 private:
  std::uint16_t ReadTable(std::uint16_t count);
  std::uint16_t ReadRealName(const Entry& e);
  std::uint16_t ReadIcon(const Entry& e);
  std::uint16_t ReadDates(const Entry& e, bool from_2000);
  std::uint16_t ReadFinderInfo(const Entry& e);

  AppleSingleFile& file_;
  AppleSingleContents& out_;
  std::vector<Entry> entries_;
};

std::uint16_t Decoder::Decode() {
  // Clears what an earlier decode left, so entries the file lacks show as defaults.
  out_ = AppleSingleContents{};
  std::uint8_t header[kHeaderSize];
  if (file_.Length() < kHeaderSize || !file_.ReadAt(0, header, kHeaderSize)) return status::kReadFailure;
  const Kind kind = KindOf(header);
  if (kind == Kind::kNone) return status::kFailure;
  out_.version = kind == Kind::kVersion2 ? 2 : 1;
  if (const std::uint16_t read = ReadTable(ReadBe16(header + kCountOffset)); read != 0) return read;
  if (const Entry* e = Find(entries_, entry::kDataFork)) out_.data_fork = e->range;
  if (const Entry* e = Find(entries_, entry::kResourceFork)) out_.resource_fork = e->range;
  std::uint16_t result = 0;
  // result keeps the first failure: the readers after it are skipped, but the default icon below
  // is still set.
  if (const Entry* e = Find(entries_, entry::kRealName); e != nullptr && result == 0) result = ReadRealName(*e);
  if (const Entry* e = Find(entries_, entry::kIcon); e != nullptr && result == 0) result = ReadIcon(*e);
  // Version 1 keeps the dates in the Macintosh file information, counted
  // from 1904 already; other home file systems lay that entry out in
  // their own ways, and their dates stay unknown.
  if (kind == Kind::kVersion2) {
    if (const Entry* e = Find(entries_, entry::kFileDates); e != nullptr && result == 0) result = ReadDates(*e, true);
  } else if (kind == Kind::kVersion1Macintosh) {
    if (const Entry* e = Find(entries_, entry::kFileInfo); e != nullptr && result == 0) result = ReadDates(*e, false);
  }
  if (const Entry* e = Find(entries_, entry::kFinderInfo); e != nullptr && result == 0) result = ReadFinderInfo(*e);
  // Tests the flag and not the presence of an entry, so an icon of the wrong size or one that
  // could not be read is replaced as well.
  if (!out_.has_icon) out_.info.icon = DefaultDocumentIcon();
  return result;
}

std::uint16_t Decoder::ReadTable(std::uint16_t count) {
  const std::uint64_t table = std::uint64_t{count} * kDescriptorSize;
  const std::uint32_t length = file_.Length();
  // Decode has already refused files shorter than the header, so the subtraction cannot wrap.
  if (table > length - kHeaderSize) return status::kFailure;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(table));
  if (table > 0 && !file_.ReadAt(kHeaderSize, bytes.data(), static_cast<std::uint32_t>(table))) {
    return status::kReadFailure;
  }
  entries_.reserve(count);
  for (std::size_t at = 0; at < bytes.size(); at += kDescriptorSize) {
    Entry e;
    e.id = ReadBe32(&bytes[at]);
    e.range.offset = ReadBe32(&bytes[at + 4]);
    e.range.length = ReadBe32(&bytes[at + 8]);
    // Summed in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and
    // pass. An entry that ends exactly at the end of the file is accepted.
    if (std::uint64_t{e.range.offset} + e.range.length > length) return status::kFailure;
    entries_.push_back(e);
  }
  return 0;
}

std::uint16_t Decoder::ReadRealName(const Entry& e) {
  std::uint8_t name[kLongestRealName];
  const std::uint32_t n = std::min<std::uint32_t>(e.range.length, kLongestRealName);
  if (!file_.ReadAt(e.range.offset, name, n)) return status::kReadFailure;
  // The stored name needs no zero: when none is among the n bytes, find returns their end and all
  // n are taken. A longer entry has been cut to kLongestRealName, not refused.
  const std::uint8_t* end = std::find(name, name + n, 0);
  out_.real_name.assign(reinterpret_cast<const char*>(name), static_cast<std::size_t>(end - name));
  return 0;
}

std::uint16_t Decoder::ReadIcon(const Entry& e) {
  if (e.range.length != kIconSize) return status::kFailure;
  if (!file_.ReadAt(e.range.offset, out_.info.icon.data(), kIconSize)) return status::kReadFailure;
  out_.has_icon = true;
  return 0;
}

std::uint16_t Decoder::ReadDates(const Entry& e, bool from_2000) {
  if (e.range.length != kDatesSize) return status::kFailure;
  std::uint8_t dates[kDatesSize];
  if (!file_.ReadAt(e.range.offset, dates, kDatesSize)) return status::kReadFailure;
  auto date = [&](int i) {
    // The dates are big-endian numbers at bytes 0, 4 and 8, in the order created, modified, backed
    // up.
    const std::uint32_t stored = ReadBe32(dates + 4 * i);
    return from_2000 ? RecordDate(stored) : stored;
  };
  out_.info.created = date(0);
  out_.info.modified = date(1);
  out_.info.backed_up = date(2);
  return 0;
}

std::uint16_t Decoder::ReadFinderInfo(const Entry& e) {
  // One block is the plain Finder information and a second adds the extended part. With one block,
  // extended_finder_info keeps the value the reset in Decode gave it.
  if (e.range.length != kFinderInfoSize && e.range.length != 2 * kFinderInfoSize) return status::kFailure;
  std::uint8_t info[2 * kFinderInfoSize];
  if (!file_.ReadAt(e.range.offset, info, e.range.length)) return status::kReadFailure;
  std::copy_n(info, kFinderInfoSize, out_.info.finder_info.begin());
  if (e.range.length == 2 * kFinderInfoSize) {
    std::copy_n(info + kFinderInfoSize, kFinderInfoSize, out_.info.extended_finder_info.begin());
  }
  out_.has_finder_info = true;
  return 0;
}

}  // namespace

// contents must not be null, since it is dereferenced before the file is looked at.
std::uint16_t DecodeAppleSingle(AppleSingleFile& file, AppleSingleContents* contents) {
  Decoder decoder(file, *contents);
  return decoder.Decode();
}

}  // namespace po::vim
