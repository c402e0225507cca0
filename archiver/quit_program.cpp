#include "archiver/quit_program.h"

#include "archiver/archiver_state.h"
#include "archiver/files/db_file_object.h"
#include "archiver/files/dos_calls.h"
#include "archiver/files/message_file_lock.h"
#include "archiver/message_database.h"

namespace po::archiver {

void QuitProgram(int exit_code) { throw ShelverQuit{exit_code}; }

void ReleaseRun(ArchiverState& state) {
  AbandonDbFile(state.mailbox_file);
  AbandonDbFile(state.post_office_file);
  CloseMessageDatabase(state);
  SetMessageDatabaseAccess({});
  SetSharingRetry(0);
  state.scratch.Remove();
}

}  // namespace po::archiver
