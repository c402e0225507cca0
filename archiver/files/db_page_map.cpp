// Mapping DBPs to cache pages: the slot and cache page choice, loading a
// page with its retries and check, and writing one back with its read-back
// check.
#include <cstring>

#include "archiver/cipher/cipher_layer.h"
#include "archiver/cipher/cipher_primitives.h"
#include "archiver/files/db_file_object.h"
#include "archiver/files/db_page_cache.h"
#include "archiver/files/dos_calls.h"
#include "archiver/files/fatal_end.h"
#include "archiver/files/io_retry_log.h"

namespace po::archiver {
namespace {

// Attempts of a page load that fails its check, and of a write-back.
constexpr int kPageAttempts = 20;
constexpr Dbp kKeyBlockStart = 512;
constexpr Dbp kKeyBlockEnd = 1024;

[[noreturn]] void PointerOutOfRange() { EndProgram("Database pointer out of range.\n", 1); }

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

CachePage& SlotPage(DbFileObject& file, int slot) { return ThePageCache().page(file.cache_index[slot]); }

// The key block and the page check are never records; nor is anything
// that would reach byte 510 of its page.
void CheckDbpShape(Dbp dbp, std::uint32_t size) {
  if (dbp >= kKeyBlockStart && dbp < kKeyBlockEnd) PointerOutOfRange();
  if (size == 0 || dbp % kPageBytes + size > kCheckOffset) PointerOutOfRange();
}

void LoadCachePage(DbFileObject& file, int slot, int index, std::int32_t page_number) {
  CachePage& page = ThePageCache().page(index);
  // Until it holds the page, the buffer names nothing.
  page.owner = -1;
  page.page = -1;
  const std::uint32_t offset = static_cast<std::uint32_t>(page_number) * kPageBytes;
  std::array<std::uint8_t, kBlockBytes> stored{};
  int attempt = 1;
  for (;; ++attempt) {
    if (attempt > 1) RetryPause();
    DosSeek(file.handle, offset);
    if (ReadDbFile(file.handle, kBlockBytes, stored.data()) < kBlockBytes) {
      if (DosFileSize(file.handle) > offset) EndProgram("database file cannot be accessed.\n", 1);
      // A page at or beyond the end: a new page of a growing file.
      if (DosDiskFree(file.path) < kBlockBytes) EndProgram("Insufficient disk space for database file.\n", 1);
      page.buffer.fill(0);
      file.reopen_flag = 1;
      break;
    }
    UnscrambleBlock(stored.data(), page.buffer.data(), kBlockBytes);
    if (file.page_check == 0 || VerifyBlock(page.buffer.data())) break;
    if (attempt == kPageAttempts) LogDbIoRetry(file, offset, true, IoKind::kReading, attempt);
  }
  page.owner = file.file_number;
  page.page = page_number;
  page.mapped = 1;
  page.dirty = 0;
  file.mapped_pages[slot] = page_number;
  file.cache_index[slot] = static_cast<std::int16_t>(index);
  if (attempt > 1) LogDbIoRetry(file, offset, false, IoKind::kReading, attempt);
}

// Slot 1 to 3 to give up: a clean one when there is one, the least
// recently used among those.
int VictimSlot(DbFileObject& file) {
  int victim = -1;
  for (int slot = 1; slot < kFileSlots; ++slot) {
    if (victim < 0) {
      victim = slot;
      continue;
    }
    const CachePage& best = SlotPage(file, victim);
    const CachePage& candidate = SlotPage(file, slot);
    const bool cleaner = candidate.dirty == 0 && best.dirty != 0;
    const bool same_kind = (candidate.dirty == 0) == (best.dirty == 0);
    if (cleaner || (same_kind && candidate.stamp < best.stamp)) victim = slot;
  }
  return victim;
}

int FreeSlot(DbFileObject& file, std::int32_t page_number) {
  if (page_number == 0) return 0;
  for (int slot = 1; slot < kFileSlots; ++slot) {
    if (file.mapped_pages[slot] < 0) return slot;
  }
  const int victim = VictimSlot(file);
  WriteBackCachePage(file, victim, true);
  return victim;
}

// The cache page already holding this page of the file, else the unmapped
// one with the smallest stamp; -1 when every page is mapped.
int CachePageFor(std::int32_t owner, std::int32_t page_number, bool* found) {
  auto& pages = ThePageCache().pages();
  *found = false;
  for (int i = 0; i < kCachePages; ++i) {
    if (pages[i].owner == owner && pages[i].page == page_number) {
      *found = true;
      return i;
    }
  }
  int chosen = -1;
  for (int i = 0; i < kCachePages; ++i) {
    if (pages[i].mapped == 0 && (chosen < 0 || pages[i].stamp < pages[chosen].stamp)) chosen = i;
  }
  return chosen;
}

int ChooseCacheSlot(DbFileObject& file, std::int32_t page_number) {
  const int slot = FreeSlot(file, page_number);
  ThePageCache().CatchUpClock();
  bool found = false;
  const int index = CachePageFor(file.file_number, page_number, &found);
  if (index < 0) EndProgram("Page table full.\n", 1);
  if (found) {
    CachePage& page = ThePageCache().page(index);
    page.mapped = 1;
    file.mapped_pages[slot] = page_number;
    file.cache_index[slot] = static_cast<std::int16_t>(index);
  } else {
    LoadCachePage(file, slot, index, page_number);
  }
  return slot;
}

int SlotHolding(DbFileObject& file, std::int32_t page_number) {
  for (int slot = 0; slot < kFileSlots; ++slot) {
    if (file.mapped_pages[slot] == page_number) return slot;
  }
  return ChooseCacheSlot(file, page_number);
}

// Page 0 read again into the cache page it had, keeping its stamp; the
// file's other cached pages are dropped with it.
void ReloadHeader(DbFileObject& file) {
  const int index = file.cache_index[0];
  const std::uint32_t stamp = ThePageCache().page(index).stamp;
  DropCachedPages(file);
  LoadCachePage(file, 0, index, 0);
  ThePageCache().page(index).stamp = stamp;
}

// Another station may have grown the file: a DBP at or past the cached end
// pointer reads page 0 again. Under a lock nobody else can have grown it,
// and the bracket's changes must not be dropped.
void CheckAgainstEndPointer(DbFileObject& file, Dbp dbp) {
  if (file.mapped_pages[0] != 0) ChooseCacheSlot(file, 0);
  if (LittleEndian32(SlotPage(file, 0).buffer.data()) > dbp) return;
  if (file.lock_state == kUnlocked) ReloadHeader(file);
  if (LittleEndian32(SlotPage(file, 0).buffer.data()) <= dbp) PointerOutOfRange();
}

bool WriteVerified(DbFileObject& file, std::int32_t page_number, const std::uint8_t* buffer) {
  const std::uint32_t offset = static_cast<std::uint32_t>(page_number) * kPageBytes;
  std::array<std::uint8_t, kBlockBytes> work{};
  std::array<std::uint8_t, kBlockBytes> echo{};
  for (int attempt = 1;; ++attempt) {
    if (attempt > 1) RetryPause();
    ScrambleBlock(buffer, work.data(), kBlockBytes);
    DosSeek(file.handle, offset);
    bool complete = WriteDbFile(file.handle, kBlockBytes, work.data()) == kBlockBytes;
    if (complete) {
      ResetDisk();
      DosSeek(file.handle, offset);
      complete = DosRead(file.handle, kBlockBytes, echo.data()) == kBlockBytes;
    }
    const bool equal = complete && work == echo;
    if (equal) {
      if (attempt > 1) LogDbIoRetry(file, offset, false, IoKind::kVerifying, attempt);
      return true;
    }
    if (attempt == kPageAttempts) {
      LogDbIoRetry(file, offset, true, complete ? IoKind::kVerifying : IoKind::kWriting, attempt);
    }
  }
}

// The slot holding the DBP's page, checked and stamped.
int MapSlot(DbFileObject& file, Dbp dbp, std::uint32_t size) {
  if (file.handle == kNoHandle) PointerOutOfRange();
  CheckDbpShape(dbp, size);
  if (dbp != 0) CheckAgainstEndPointer(file, dbp);
  const int slot = SlotHolding(file, static_cast<std::int32_t>(dbp / kPageBytes));
  SlotPage(file, slot).stamp = ThePageCache().Tick();
  return slot;
}

}  // namespace

std::uint8_t* MapDbOffset(DbFileObject& file, Dbp dbp, std::uint32_t size) {
  return SlotPage(file, MapSlot(file, dbp, size)).buffer.data() + dbp % kPageBytes;
}

std::uint8_t* MapDbOffsetForWrite(DbFileObject& file, Dbp dbp, std::uint32_t size) {
  const int slot = MapSlot(file, dbp, size);
  if (file.lock_state == kUnlocked) PointerOutOfRange();
  CachePage& page = SlotPage(file, slot);
  page.dirty = 1;
  return page.buffer.data() + dbp % kPageBytes;
}

std::uint32_t ReadDbLong(DbFileObject& file, Dbp dbp) { return LittleEndian32(MapDbOffset(file, dbp, 4)); }

std::uint16_t ReadDbWord(DbFileObject& file, Dbp dbp) {
  const std::uint8_t* p = MapDbOffset(file, dbp, 2);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void WriteDbLong(DbFileObject& file, Dbp dbp, std::uint32_t value) {
  std::uint8_t* p = MapDbOffsetForWrite(file, dbp, 4);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void WriteDbWord(DbFileObject& file, Dbp dbp, std::uint16_t value) {
  std::uint8_t* p = MapDbOffsetForWrite(file, dbp, 2);
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

bool WriteBackCachePage(DbFileObject& file, int slot, bool release) {
  if (slot < 0 || slot >= kFileSlots || file.mapped_pages[slot] < 0 || file.cache_index[slot] < 0) return false;
  CachePage& page = SlotPage(file, slot);
  const bool bad_dirty = page.dirty != 0 && page.dirty != 1;
  const bool bad_lock = file.lock_state < kUnlocked || file.lock_state > kLockedForGood;
  if (bad_dirty || bad_lock || (page.dirty != 0 && file.lock_state == kUnlocked)) {
    EndProgram("Page table corrupted.\n", 1);
  }
  const std::int32_t page_number = file.mapped_pages[slot];
  if (release) {
    page.mapped = 0;
    file.mapped_pages[slot] = -1;
    file.cache_index[slot] = -1;
  }
  if (page.dirty == 0) return false;
  page.dirty = 0;
  if (file.page_check != 0) SealBlock(page.buffer.data());
  return WriteVerified(file, page_number, page.buffer.data());
}

}  // namespace po::archiver
