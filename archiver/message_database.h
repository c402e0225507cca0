#pragma once
// The message database (MSGVAULT) of the open post office: one handle,
// which both the readers of stored messages and the region locks of the
// reference counts use.

namespace po::archiver {

struct ArchiverState;

// Closes the message database when it is open and opens the post office
// directory's MSGVAULT again, for reading and writing or read-only. The
// first open binds the handle to the message database's cipher context,
// derived from the post office file's key (so DIRVAULT must be open); a
// reopen keeps that context for the new handle. False when it does not
// open (the handle is then closed).
bool OpenMessageDatabase(ArchiverState& state, bool for_writing);

// Closes it; nothing when it is closed.
void CloseMessageDatabase(ArchiverState& state);

// Lets the region locks of the message file reach the state's handle and
// reopen it.
void UseMessageDatabaseOf(ArchiverState& state);

}  // namespace po::archiver
