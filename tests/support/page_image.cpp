/*
 * Holds a paged file as an array of pages indexed by page number, so a record id maps straight to
 * a page and an offset in it. EditPagedFile runs the whole path: read, edit, write back. New space
 * comes from the end pointer stored at id 0, and table blocks are allocated as entries are asked
 * for.
 */
#include "tests/support/page_image.h"

#include <cstring>
#include <stdexcept>

#include "engine/files/block_crc.h"
#include "engine/base/byte_order.h"
#include "engine/files/crypt.h"

namespace po::test {
namespace {

constexpr std::size_t kBlockEntries = 16;
constexpr std::size_t kLinkSize = 4;

}  // namespace

PageImage::PageImage(Crypt& file) {
  std::uint32_t pages = (file.Length() + DbPage::kSize - 1) / DbPage::kSize;
  pages_.resize(pages);
  for (std::uint32_t p = 0; p < pages; ++p) {
    // The key page keeps a zeroed place in the array so that later indexes still equal page
    // numbers.
    if (p == DbPage::kKeyPage) continue;
    if (!file.Seek(static_cast<std::int32_t>(DbPage::PageStart(p))) ||
        file.ReadScrambled(pages_[p].data(), DbPage::kSize) != DbPage::kSize) {
      throw std::runtime_error("cannot read page of " + file.Name());
    }
  }
}

PageImage::PageImage(const Page& page0) : pages_(2) { pages_[0] = page0; }

void PageImage::Save(Crypt& file, std::uint16_t format_level) const {
  for (std::uint32_t p = 0; p < pages_.size(); ++p) {
    if (p == DbPage::kKeyPage) continue;
    // Sealing works on a copy, so the image itself stays as edited.
    Page page = pages_[p];
    if (format_level >= DbPage::kPageCheckLevel) SealBlockCrc(page.data());
    if (!file.Seek(static_cast<std::int32_t>(DbPage::PageStart(p))) ||
        file.WriteScrambled(DbPage::kSize, page.data()) != DbPage::kSize) {
      throw std::runtime_error("cannot write page of " + file.Name());
    }
  }
}

std::uint8_t* PageImage::At(DBP dbp, std::size_t size) {
  if (DbPage::OffsetIn(dbp) + size > DbPage::kSize) throw std::logic_error("record crosses a page");
  std::uint32_t page = DbPage::PageOf(dbp);
  // Growing may move the pages, so a pointer from At must not be kept across a call that can reach
  // a new page.
  if (page >= pages_.size()) pages_.resize(page + 1);
  return pages_[page].data() + DbPage::OffsetIn(dbp);
}

std::uint32_t PageImage::Load32(const std::uint8_t* p) { return LoadLe32(p); }
std::uint16_t PageImage::Load16(const std::uint8_t* p) { return LoadLe16(p); }
void PageImage::SetLong(DBP dbp, std::uint32_t value) { StoreLe32(At(dbp, 4), value); }
void PageImage::SetWord(DBP dbp, std::uint16_t value) { StoreLe16(At(dbp, 2), value); }

void PageImage::Put(DBP dbp, const void* bytes, std::size_t n) {
  if (n > 0) std::memcpy(At(dbp, n), bytes, n);
}

DBP PageImage::Allocate(std::size_t size) {
  if (size == 0 || size % 2 != 0 || size > DbPage::kCheckOffset) throw std::logic_error("bad area size");
  // Take the area at the end pointer; one that would cross a page boundary
  // or end exactly on one moves to the next page, and page 1 is skipped.
  std::uint32_t end = Long(0);
  // One move may not be enough: an area too big for the rest of page 0 goes to the start of the
  // key page, and the next round takes it on to kFirstRecordPlace.
  for (;;) {
    std::uint32_t offset = end % DbPage::kSize;
    if (end >= DbPage::PageStart(DbPage::kKeyPage) && end < DbPage::kFirstRecordPlace) {
      end = DbPage::kFirstRecordPlace;
    } else if (offset + size >= DbPage::kSize) {
      end += DbPage::kSize - offset;
    } else {
      break;
    }
  }
  SetLong(0, end + static_cast<std::uint32_t>(size));
  std::memset(At(end, size), 0, size);
  return end;
}

DBP PageImage::Store(std::string_view bytes) {
  // Five bytes take an area of 6, the last one zero; six take 6. Empty input gives size 0, which
  // Allocate refuses.
  DBP at = Allocate((bytes.size() + 1) & ~std::size_t{1});
  Put(at, bytes.data(), bytes.size());
  return at;
}

DBP PageImage::ChainEntry(DBP link, std::size_t entry_size, std::int32_t n) {
  if (n <= 0) throw std::logic_error("table index below 1");
  for (;;) {
    DBP block = Long(link);
    if (block == 0) {
      block = Allocate(kLinkSize + kBlockEntries * entry_size);
      SetLong(link, block);
    }
    // A block is a link to the next block followed by 16 entries. Entry 18 becomes entry 2 of the
    // second block; as the link lies first, the block's own id serves as the next link.
    if (n <= static_cast<std::int32_t>(kBlockEntries)) return block + kLinkSize + (n - 1) * entry_size;
    n -= kBlockEntries;
    link = block;
  }
}

DBP PageImage::TableEntry(DBP root_link, std::size_t entry_size, std::int32_t n) {
  if (n <= 0) throw std::logic_error("table index below 1");
  // Entry 40 is entry 8 below first-level entry 3. Entry 257 needs first-level entry 17, which
  // adds a second first-level block.
  DBP level1 = ChainEntry(root_link, kLinkSize, (n - 1) / kBlockEntries + 1);
  return ChainEntry(level1, entry_size, (n - 1) % kBlockEntries + 1);
}

void EditPagedFile(const std::string& host_path, const FileCipher* key_source, std::uint16_t format_level,
                   const std::function<void(PageImage&)>& edit) {
  Crypt file(nullptr, host_path, key_source);
  if (!file.Open(0x42)) throw std::runtime_error("cannot open " + host_path);
  PageImage image(file);
  // If edit throws, Save is not reached and the file's pages stay as they were.
  edit(image);
  image.Save(file, format_level);
  file.Close();
}

}  // namespace po::test
