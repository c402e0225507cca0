#pragma once
// SHELVER's job: one folder, the inbox, or every folder of the user,
// each into the archive file named after its title in the archive
// directory.

#include <string>

#include "archiver/files/db_file_object.h"

namespace po::archiver {

struct ArchiverState;

// Archives one folder (DBP 0: the inbox) under its upper-cased title.
// False when its archive could not be opened or was refused, or the
// archiving stopped on a write error or the archive's limit.
bool ArchiveFolder(ArchiverState& state, Dbp folder, const std::string& title);

// The whole job as the options ask it; false when a folder's archiving
// failed (the others are still done).
bool RunJob(ArchiverState& state);

}  // namespace po::archiver
