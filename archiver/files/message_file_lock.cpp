/*
 * Locks and unlocks regions of the message database through two installed callbacks, and ends the
 * program when a reopening fails or no callback for it is set.
 */
#include "archiver/files/message_file_lock.h"

#include "archiver/files/db_file_object.h"
#include "archiver/files/dos_calls.h"
#include "archiver/files/fatal_end.h"

namespace po::archiver {
namespace {

MessageDatabaseAccess& Access() {
  static MessageDatabaseAccess access;
  return access;
}

FileHandle MessageHandle() { return Access().handle ? Access().handle() : kNoHandle; }

void ReopenOrEnd(bool for_writing) {
  if (!Access().reopen || !Access().reopen(for_writing)) EndProgram("Database file cannot be opened.\n", 1);
}

}  // namespace

void SetMessageDatabaseAccess(MessageDatabaseAccess access) { Access() = std::move(access); }

void LockMessageFile(std::uint32_t offset) {
  if (ReadOnlyAccess()) ReopenOrEnd(true);
  // The handle is fetched after the reopening, which may have changed it.
  LockRegionWithRetry(MessageHandle(), offset);
}

void UnlockMessageFile(std::uint32_t offset) {
  // Must precede the reopening, while the handle that took the lock is still current.
  UnlockRegion(MessageHandle(), offset);
  if (ReadOnlyAccess()) ReopenOrEnd(false);
}

}  // namespace po::archiver
