/*
 * Opens, reopens and closes the one message database handle in the state, and gives the region
 * locks two callbacks on it. The callbacks hold the state by reference, so it must outlive their
 * use.
 */
#include "archiver/message_database.h"

#include "archiver/archiver_state.h"
#include "archiver/cipher/cipher_layer.h"
#include "archiver/files/dos_calls.h"
#include "archiver/files/message_file_lock.h"

namespace po::archiver {

bool OpenMessageDatabase(ArchiverState& state, bool for_writing) {
  // Noted before the close, which clears the handle. After a failed open the handle stays closed,
  // so the next open counts as a first one and sets up the cipher again.
  const bool reopen = state.message_database != kNoHandle;
  CloseMessageDatabase(state);
  state.message_database = DosOpen(state.post_office_directory + "MSGVAULT", for_writing ? kModeReadWrite : kModeRead);
  if (state.message_database == kNoHandle) return false;
  if (reopen) {
    RebindMessageHandle(state.message_database);
  } else {
    MessageFileCipher(state.message_database);
  }
  return true;
}

void CloseMessageDatabase(ArchiverState& state) {
  DosClose(state.message_database);
  state.message_database = kNoHandle;
}

void UseMessageDatabaseOf(ArchiverState& state) {
  SetMessageDatabaseAccess(MessageDatabaseAccess{
      [&state] { return state.message_database; },
      [&state](bool for_writing) { return OpenMessageDatabase(state, for_writing); },
  });
}

}  // namespace po::archiver
