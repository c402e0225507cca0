#pragma once
// The region locks of the message database, whose records' reference
// counts change only under the lock of their 512-byte region. While the
// post office is read-only the message database is open read-only, so it
// is opened for writing around the lock.

#include <cstdint>
#include <functional>

#include "platform/env.h"

namespace po::archiver {

// The message layer owns the message database's handle and its opening:
// it tells this layer how to reach them.
struct MessageDatabaseAccess {
  // The handle the locks go on.
  std::function<FileHandle()> handle;
  // Opens the message database again, for writing or read-only; false when
  // it does not open.
  std::function<bool(bool for_writing)> reopen;
};

void SetMessageDatabaseAccess(MessageDatabaseAccess access);

// Locks the 512 bytes at `offset` (fatal after 200 tries); while
// read-only, reopens for writing first.
void LockMessageFile(std::uint32_t offset);
// Unlocks them; while read-only, reopens read-only after.
void UnlockMessageFile(std::uint32_t offset);

}  // namespace po::archiver
