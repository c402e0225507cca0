#pragma once
// The reads the file-level fuzz targets make of a post office through a
// session, as the programs make them: the directory with every entry's
// texts and numbers and name look-ups through the name and letter indexes,
// the boards and public lists of dirvault, and after a log-in the inbox,
// folders and private lists of the user's mailbox file. Every fatal engine
// error is an answer; a crash, a hang or a sanitizer report is not.

namespace po {
class Session;
}

namespace po::fuzz {

// Opens the post office of `directory`, reads it, logs the first user in
// and reads the mailbox file.
void ReadPostOffice(const char* directory);

}  // namespace po::fuzz
