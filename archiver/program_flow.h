#pragma once
// SHELVER's main routine: start-up, the job and the exit codes.
//   0    success, "/?", a folder title that names no folder
//   1    option errors, a bad archive path, no usable temporary directory,
//        post office, log-in and database failures
//   2    Escape at a prompt; the post office is shut down
//   254  a required password change was not completed
//   255  the user's mailbox is locked
// Every message goes to standard output.

namespace po::archiver {

// Runs SHELVER; the exit code (0 to 255). `argv` is the program's own
// argument vector: the password and the plain words are wiped out of it
// once copied.
int ShelverMain(int argc, char** argv);

}  // namespace po::archiver
