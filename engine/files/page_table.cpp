#include "engine/files/page_table.h"

#include <algorithm>
#include <array>

#include "engine/files/block_crc.h"
#include "engine/base/byte_order.h"
#include "engine/files/db_header.h"
#include "engine/files/db_page.h"
#include "engine/base/engine_error.h"
#include "engine/files/root_key.h"
#include "engine/files/stored_password.h"

namespace po {

PageTable::PageTable(Session* session, std::int32_t file_number, const std::string& name)
    : PageTable(session, file_number, name, &RootKeySource()) {}

PageTable::PageTable(Session* session, std::int32_t file_number, const std::string& name,
                     const FileCipher* key_source)
    : Crypt(session, name, key_source),
      file_number_(file_number),
      cache_(session != nullptr ? session->page_cache() : nullptr) {
  if (session != nullptr) session->Enlist(this);
}

PageTable::~PageTable() {
  AbandonUpdate();
  FreeSlots();
  if (session() != nullptr) session()->Unlist(this);
}

PageCache& PageTable::Cache() {
  if (cache_ == nullptr) Session::Fail(session(), err::kNoPageCache);
  return *cache_;
}

bool PageTable::Open(std::uint16_t mode) {
  if (!Crypt::Open(mode)) return false;
  NoteTime();
  lock_state_ = 0;
  page_check_ = 0;
  FreeSlots();
  // Pages kept from an earlier opening may be another station's old ones.
  Cache().ForgetKeptPages(file_number_);
  const std::uint8_t* page0 = SlotBuffer(SlotFor(0));
  if (LoadLe16(page0 + header::kFormatLevel) >= DbPage::kPageCheckLevel) {
    page_check_ = 1;
    // Page 0 was read without the check. When it fails the check while a
    // password has been used in this run, it is read again (under the
    // check) at its next use.
    if (!CheckBlockCrc(page0) && PasswordUsedThisRun()) DropPages();
  }
  return true;
}

bool PageTable::Create(const std::string* new_name) {
  if (!File::Create(new_name)) return false;
  StartNewFile();
  return true;
}

bool PageTable::CreateNew() {
  if (!File::CreateNew()) return false;
  StartNewFile();
  return true;
}

void PageTable::StartNewFile() {
  page_check_ = 1;
  FreeSlots();
  // Kept pages under this file number belong to the file as it was.
  if (cache_ != nullptr) cache_->ForgetKeptPages(file_number_);
  KeyFromSource();
}

bool PageTable::WriteKeyHeader(const KeyRecord& record) {
  // A new key: pages kept under the old one would decipher differently.
  Cache().ForgetKeptPages(file_number_);
  if (!Crypt::WriteKeyHeader(record)) return false;
  WriteLong(header::kEndPointer, DbPage::kFirstRecordPlace);
  return true;
}

bool PageTable::Close() {
  if (IsOpen()) {
    for (int slot = 0; slot < kSlots; ++slot) WriteBack(slot, true);
    DropPages();
    if (lock_state_ != 0) EndUpdate();
    // The next opening may find another file, or another key, by the name.
    if (cache_ != nullptr) cache_->ForgetKeptPages(file_number_);
  }
  return File::Close();
}

const std::uint8_t* PageTable::GetRecordForRead(DBP dbp, std::size_t size) {
  const std::uint32_t page = DbPage::PageOf(dbp);
  if (page == DbPage::kKeyPage || DbPage::OffsetIn(dbp) + size > DbPage::kSize) {
    Session::Fail(session(), err::kBadRecordId);
  }
  if (dbp != 0) RevalidateHeader(dbp);
  return SlotBuffer(SlotFor(static_cast<std::int32_t>(page))) + DbPage::OffsetIn(dbp);
}

std::uint8_t* PageTable::GetRecordForWrite(DBP dbp, std::size_t size) {
  if (lock_state_ == 0) Session::Fail(session(), err::kBadRecordId);
  const std::uint8_t* record = GetRecordForRead(dbp, size);
  const int slot = FindSlot(static_cast<std::int32_t>(DbPage::PageOf(dbp)));
  if (slot < 0) Session::Fail(session(), err::kBadRecordId);
  Cache().descriptor(slots_[slot].index).dirty = 1;
  return const_cast<std::uint8_t*>(record);
}

std::uint32_t PageTable::ReadLong(DBP dbp) {
  if (DbPage::OffsetIn(dbp) + 4 <= DbPage::kSize) return LoadLe32(GetRecordForRead(dbp, 4));
  // A value across a page end is never a record field; it is read byte by
  // byte so that a damaged id cannot reach past a buffer.
  std::uint8_t bytes[4];
  for (DBP i = 0; i < 4; ++i) bytes[i] = *GetRecordForRead(dbp + i);
  return LoadLe32(bytes);
}

std::uint16_t PageTable::ReadWord(DBP dbp) {
  if (DbPage::OffsetIn(dbp) + 2 <= DbPage::kSize) return LoadLe16(GetRecordForRead(dbp, 2));
  std::uint8_t bytes[2] = {*GetRecordForRead(dbp), *GetRecordForRead(dbp + 1)};
  return LoadLe16(bytes);
}

void PageTable::WriteLong(DBP dbp, std::uint32_t value) { StoreLe32(GetRecordForWrite(dbp, 4), value); }

void PageTable::WriteWord(DBP dbp, std::uint16_t value) { StoreLe16(GetRecordForWrite(dbp, 2), value); }

void PageTable::Prefetch(DBP dbp) {
  if (lock_state_ != 0 || cache_ == nullptr) return;
  const auto page = static_cast<std::int32_t>(DbPage::PageOf(dbp));
  if (page == 0 || page == static_cast<std::int32_t>(DbPage::kKeyPage)) return;
  for (const Slot& slot : slots_) {
    if (slot.page == page) return;
  }
  cache_->kept().Prefetch(file_number_, page);
}

bool PageTable::BeginUpdate() {
  if (lock_state_ != 0) Session::Fail(session(), err::kUpdateBegunTwice);
  // An update never works on guessed pages.
  EndGuess();
  DropPages();
  LockForUpdate(0);
  lock_state_ = 1;
  return true;
}

bool PageTable::EndUpdate() {
  if (lock_state_ == 0) Session::Fail(session(), err::kUpdateEndedTwice);
  WriteBackInSafeOrder();
  lock_state_ = 0;
  UnlockAfterUpdate(0);
  return true;
}

void PageTable::WriteBackInSafeOrder() {
  WriteBack(0, false);
  std::array<int, kSlots - 1> others{};
  for (int i = 1; i < kSlots; ++i) others[static_cast<std::size_t>(i - 1)] = i;
  std::sort(others.begin(), others.end(), [this](int a, int b) { return slots_[a].page > slots_[b].page; });
  for (int slot : others) WriteBack(slot, false);
}

void PageTable::AbandonUpdate() noexcept {
  if (lock_state_ == 0) return;
  lock_state_ = 0;
  if (cache_ != nullptr) cache_->DropOwner(file_number_);
  slots_.fill(Slot{});
  // Not File::Unlock: a failing unlock there is fatal, and this runs on the
  // fatal path itself.
  if (IsOpen()) CurrentEnv()->Unlock(handle(), 0, kLockLength);
}

void PageTable::BeginGuess() {
  if (lock_state_ != 0) Session::Fail(session(), err::kUpdateBegunTwice);
  Cache();
  guessing_ = true;
}

void PageTable::EndGuess() noexcept {
  if (!guessing_) return;
  guessing_ = false;
  // No buffer may go on holding a page that was never read afresh.
  FreeSlots();
  if (cache_ != nullptr) cache_->DropOwner(file_number_);
}

ChainMemo* PageTable::ChainMemoForReading() {
  if (lock_state_ != 0 || guessing_ || cache_ == nullptr) return nullptr;
  const std::uint64_t drops = cache_->Drops(file_number_);
  if (drops != chain_memo_drops_) {
    chain_memo_.Forget();
    chain_memo_drops_ = drops;
  }
  return &chain_memo_;
}

void PageTable::DropPages() {
  const bool keep_changed = lock_state_ != 0;
  Cache().DropOwner(file_number_, keep_changed);
  for (Slot& slot : slots_) {
    if (!keep_changed || slot.index < 0 || SlotIsStale(slot) || Cache().descriptor(slot.index).dirty == 0) {
      slot = Slot{};
    }
  }
  Flush();
}

void PageTable::RevalidateHeader(DBP dbp) {
  // Inside an update the file is locked by this station: no other one can
  // have grown it, and dropping would lose the update's changes.
  if (lock_state_ != 0) return;
  if (dbp < LoadLe32(SlotBuffer(SlotFor(0)) + header::kEndPointer)) return;
  DropPages();
  SlotFor(0);
}

int PageTable::SlotFor(std::int32_t page) {
  int slot = FindSlot(page);
  if (slot < 0) slot = MapPage(page);
  // Page 0 stays in slot 0, in use, as long as the file is open: its stamp
  // decides nothing, and it is read before almost every record.
  if (page != 0) {
    Stamp(slot);
    last_slot_ = slot;
  }
  return slot;
}

int PageTable::FindSlot(std::int32_t page) {
  // Page 0 only ever lies in slot 0, and a record is mostly read on the
  // page of the one read before it: that slot is tried first.
  const int likely = page == 0 ? 0 : last_slot_;
  const Slot& hint = slots_[static_cast<std::size_t>(likely)];
  if (hint.page == page && hint.index >= 0 && !SlotIsStale(hint)) return likely;
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[i].page != page || slots_[i].index < 0) continue;
    if (!SlotIsStale(slots_[i])) return i;
    slots_[i] = Slot{};
  }
  return -1;
}

int PageTable::MapPage(std::int32_t page) {
  const int slot = ChooseSlot(page);
  PageCache& cache = Cache();
  const PageCache::Survey survey = cache.SurveyFor(file_number_, page);
  int index = survey.holding;
  if (index >= 0) {
    cache.descriptor(index).in_use = 1;
  } else {
    index = survey.free_oldest;
    if (index < 0) Session::Fail(session(), err::kNoFreeBuffer);
    LoadPage(page, index);
  }
  slots_[slot] = Slot{page, static_cast<std::int16_t>(index)};
  return slot;
}

int PageTable::ChooseSlot(std::int32_t page) {
  if (page == 0) return 0;
  for (int i = 1; i < kSlots; ++i) {
    if (slots_[i].index >= 0 && SlotIsStale(slots_[i])) slots_[i] = Slot{};
    if (slots_[i].index < 0) return i;
  }
  // Every slot is taken: the least recently used clean page goes first,
  // a changed one only when all are changed.
  int victim = -1;
  for (bool clean_only : {true, false}) {
    for (int i = 1; i < kSlots; ++i) {
      const PageDescriptor& d = Cache().descriptor(slots_[i].index);
      if (clean_only && d.dirty != 0) continue;
      if (victim < 0 || d.stamp < Cache().descriptor(slots_[victim].index).stamp) victim = i;
    }
    if (victim >= 0) break;
  }
  WriteBack(victim, true);
  return victim;
}

bool PageTable::SlotIsStale(const Slot& slot) const {
  return cache_ == nullptr || !cache_->descriptor(slot.index).Holds(file_number_, slot.page);
}

void PageTable::FreeSlots() noexcept {
  // The buffers go back to the cache (still holding their pages, for a
  // later mapping to reuse). A changed page can only be left here by an
  // update that was never ended: it is forgotten, never written.
  for (Slot& slot : slots_) {
    if (slot.index >= 0 && !SlotIsStale(slot)) {
      PageDescriptor& descriptor = cache_->descriptor(slot.index);
      if (descriptor.dirty != 0) {
        descriptor.Clear();
      } else {
        descriptor.in_use = 0;
      }
    }
    slot = Slot{};
  }
}

std::uint8_t* PageTable::SlotBuffer(int slot) { return Cache().buffer(slots_[slot].index); }

void PageTable::Stamp(int slot) {
  PageCache& cache = Cache();
  PageDescriptor& descriptor = cache.descriptor(slots_[slot].index);
  // The page used last already bears the newest stamp.
  if (descriptor.stamp != cache.clock() || cache.clock() == 0) descriptor.stamp = cache.Tick();
}

UpdateScope::UpdateScope(PageTable& table) : table_(table) { table_.BeginUpdate(); }

UpdateScope::~UpdateScope() {
  if (open_) table_.AbandonUpdate();
}

void UpdateScope::Commit() {
  open_ = false;
  table_.EndUpdate();
}

}  // namespace po
