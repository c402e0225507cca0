/*
 * Builds small mailbox and post office files in memory and gives them placement, block and update
 * rules. Allocate advances the end pointer kept in the first four bytes, ChainEntry and TableEntry
 * call it for blocks that are missing, and MemoryTitledFile stores and reads through the shared
 * database. Begin copies the whole image, End keeps the changes and Abandon puts the copy back.
 * Write and Allocate need an open update, while PutLong and PutWord work without one and can lay
 * out a file beforehand.
 */
#include "tests/support/memory_titled_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/storage/new_mailbox.h"

namespace po::test {
namespace {

constexpr std::uint32_t kPage = 512;
constexpr DBP kPostOfficeRecord = 1024;
constexpr std::size_t kMainRecordSize = 128;

}  // namespace

std::shared_ptr<MemoryDatabase> MemoryDatabase::Mailbox() {
  auto db = std::make_shared<MemoryDatabase>();
  db->bytes.assign(2 * kPage, 0);
  const auto page0 = NewMailboxLayout::Page0(6);
  std::memcpy(db->bytes.data(), page0.data(), page0.size());
  // Set after the copy, which would otherwise overwrite the end pointer.
  db->PutLong(0, NewMailboxLayout::kEndAfterKeyHeader);
  return db;
}

std::shared_ptr<MemoryDatabase> MemoryDatabase::PostOffice() {
  auto db = std::make_shared<MemoryDatabase>();
  db->bytes.assign(3 * kPage, 0);
  // The main record fills 1024 to 1151, so the first free byte is 1152.
  db->PutLong(0, kPostOfficeRecord + kMainRecordSize);
  db->PutWord(118, 6);
  db->PutLong(124, kPostOfficeRecord);
  return db;
}

std::uint32_t MemoryDatabase::Long(DBP at) const {
  if (at + 4 > bytes.size()) throw std::logic_error("read outside the memory file");
  return LoadLe32(bytes.data() + at);
}

std::uint16_t MemoryDatabase::Word(DBP at) const {
  if (at + 2 > bytes.size()) throw std::logic_error("read outside the memory file");
  return LoadLe16(bytes.data() + at);
}

void MemoryDatabase::PutLong(DBP at, std::uint32_t value) {
  if (at + 4 > bytes.size()) bytes.resize(at + 4);
  StoreLe32(bytes.data() + at, value);
}

void MemoryDatabase::PutWord(DBP at, std::uint16_t value) {
  if (at + 2 > bytes.size()) bytes.resize(at + 2);
  StoreLe16(bytes.data() + at, value);
}

void MemoryDatabase::Begin() {
  if (in_update) throw std::logic_error("update begun twice");
  in_update = true;
  before_update_ = bytes;
}

void MemoryDatabase::End() {
  if (!in_update) throw std::logic_error("update ended twice");
  in_update = false;
  ++committed;
}

void MemoryDatabase::Abandon() {
  if (!in_update) return;
  in_update = false;
  bytes = before_update_;
  ++abandoned;
}

void MemoryDatabase::Write(DBP at, const std::uint8_t* data, std::size_t n) {
  if (!in_update) throw std::logic_error("write outside an update");
  if (at + n > bytes.size()) throw std::logic_error("write outside the memory file");
  std::memcpy(bytes.data() + at, data, n);
}

DBP MemoryDatabase::Allocate(std::size_t size) {
  if (!in_update) throw std::logic_error("allocation outside an update");
  const std::uint32_t s = static_cast<std::uint32_t>((size + 1) & ~std::size_t{1});
  std::uint32_t end;
  std::uint32_t r;
  do {  // the placement rule: no area crosses or ends on a page boundary
    // From 1500, 100 bytes would end at 1600, only 64 into its page, so the end drops back to 1536
    // and the second round places the area at 1536 to 1635. The rounded size must be below 512,
    // since r could otherwise never reach it.
    end = Long(0) + s;
    r = end % kPage;
    if (r < s) end -= r;
    // An area pushed out of page 0 passes over page 1 and starts at 1024.
    if (end == kPage) end = 2 * kPage;
    PutLong(0, end);
  } while (r < s);
  const std::size_t pages = (end + kPage - 1) / kPage;
  if (bytes.size() < pages * kPage) bytes.resize(pages * kPage, 0);
  std::memset(bytes.data() + end - s, 0, s);
  return end - s;
}

DBP MemoryDatabase::ChainEntry(DBP link, std::size_t size, std::uint32_t n, bool make) {
  if (n == 0) RaiseFatal(err::kBlockIndexRange);
  for (;;) {
    DBP block = Long(link);
    if (block == 0) {
      if (!make) return 0;
      block = Allocate(4 + 16 * size);
      PutLong(link, block);
    }
    // A block is a 4-byte link to the next block and then 16 entries, counted from 1. Entry 18 of
    // size 4 passes one block, becomes entry 2 and lies at offset 8 of the second.
    if (n <= 16) return block + 4 + (n - 1) * static_cast<std::uint32_t>(size);
    n -= 16;
    link = block;
  }
}

DBP MemoryDatabase::TableEntry(DBP root_link, std::size_t size, std::uint32_t n, bool make) {
  if (n == 0) RaiseFatal(err::kBlockIndexRange);
  // The first level holds one link for every 16 entries: n = 40 takes link 3, then entry 8 of the
  // chain that hangs from it.
  const DBP level1 = ChainEntry(root_link, 4, (n - 1) / 16 + 1, make);
  if (level1 == 0) return 0;
  return ChainEntry(level1, size, (n - 1) % 16 + 1, make);
}

DBP MemoryTitledFile::StoreBytes(const void* bytes, std::size_t n) {
  const DBP at = db_->Allocate(n);
  db_->Write(at, static_cast<const std::uint8_t*>(bytes), n);
  return at;
}

void MemoryTitledFile::Read(DBP at, std::uint8_t* out, std::size_t n) {
  // The engine checks ids against the stored end pointer, which a damaged
  // file may set past its bytes: those read as 0, as pages past the end of
  // a paged file do.
  const std::size_t have = at < db_->bytes.size() ? std::min(n, db_->bytes.size() - at) : 0;
  if (have > 0) std::memcpy(out, db_->bytes.data() + at, have);
  std::memset(out + have, 0, n - have);
}

}  // namespace po::test
