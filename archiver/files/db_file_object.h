#pragma once
// One open database file of the archiver (the post office file or the
// user's mailbox file): its handle, its number in the page cache, its
// update bracket and the four slots through which it maps cache pages
// (slot 0 always page 0).
//
// Records are reached by DBP. A DBP is checked before use: inside page 1
// (the key block), reaching byte 510 of its page (the page check), or at or
// past the end pointer even after page 0 was read again ends the program
// with "Database pointer out of range.". Changes happen only between
// LockDbFile and UnlockDbFile, which write every changed page back with a
// read-back check; on any fatal end the changes of an open bracket are
// dropped, never written.

#include <array>
#include <cstdint>
#include <string>

#include "platform/env.h"

namespace po::archiver {

inline constexpr int kFileSlots = 4;
inline constexpr std::uint32_t kPageBytes = 512;
// OpenDbFile's flag: lock bytes 0-511 for as long as the file is open.
inline constexpr int kOpenLockedForGood = 4;
// Lock states.
inline constexpr std::int16_t kUnlocked = 0;
inline constexpr std::int16_t kLockedForUpdate = 1;
inline constexpr std::int16_t kLockedForGood = 2;

using Dbp = std::uint32_t;

class DbFileObject {
 public:
  DbFileObject();
  // Abandons the file: changes not written are dropped, the lock released,
  // the handle closed. Never writes.
  ~DbFileObject();
  DbFileObject(const DbFileObject&) = delete;
  DbFileObject& operator=(const DbFileObject&) = delete;

  std::string path;
  FileHandle handle = kNoHandle;
  std::int32_t file_number = -1;  // -1 unused, 0 the post office file, else the user number
  std::int16_t lock_state = kUnlocked;
  std::int16_t reopen_flag = 0;  // close and open again at the next unlock
  std::int16_t page_check = 0;
  std::array<std::int32_t, kFileSlots> mapped_pages{};
  std::array<std::int16_t, kFileSlots> cache_index{};
};

// While set (the start-up's state, until the post office says otherwise)
// the files are open read-only and for writing only inside a bracket.
void SetReadOnlyAccess(bool read_only);
bool ReadOnlyAccess();

void InitDbFileObject(DbFileObject& file);
// Opens file.path; returns false when it does not open, and with
// kOpenLockedForGood also when its lock stays taken through every try.
bool OpenDbFile(DbFileObject& file, int flags);
// Closes and opens the path again with the mode, keeping the cipher.
bool ReopenDbFile(DbFileObject& file, std::uint16_t mode);
// Writes back every slot (releasing them and dropping the file's cached
// pages when `drop`), unlocks and closes.
void CloseDbFile(DbFileObject& file, bool drop);
// Frees the file's cached pages (changes unwritten) and empties its slots.
void DropCachedPages(DbFileObject& file);
// The fatal path's close: drops unwritten changes, releases the lock,
// closes the handle. Writes nothing to the file.
void AbandonDbFile(DbFileObject& file) noexcept;
// AbandonDbFile on every database file object that is open.
void AbandonAllDbFiles() noexcept;

// The update bracket (a file locked for good ignores it).
void LockDbFile(DbFileObject& file);
// Returns false for a file locked for good.
bool UnlockDbFile(DbFileObject& file);

// The `size` bytes at the DBP in the cache, valid until the next call into
// this layer. The ForWrite form also marks the page changed; it needs the
// file locked.
std::uint8_t* MapDbOffset(DbFileObject& file, Dbp dbp, std::uint32_t size = 1);
std::uint8_t* MapDbOffsetForWrite(DbFileObject& file, Dbp dbp, std::uint32_t size = 1);

std::uint32_t ReadDbLong(DbFileObject& file, Dbp dbp);
std::uint16_t ReadDbWord(DbFileObject& file, Dbp dbp);
void WriteDbLong(DbFileObject& file, Dbp dbp, std::uint32_t value);
void WriteDbWord(DbFileObject& file, Dbp dbp, std::uint16_t value);

// Writes a slot's page back when it is changed; true when a page was written.
bool WriteBackCachePage(DbFileObject& file, int slot, bool release);

}  // namespace po::archiver
