/*
 * Finds the post office directory, opens its files and turns away a post office this program
 * cannot use. ConnectPostOffice gets a starting directory from ChooseSource and loops:
 * TryDirectory opens DIRVAULT, lets CheckDatabaseVersion read the level and the read-only flag,
 * and opens the message database with the access that flag allows. CloseAttempt clears up after a
 * failed try, so the next one starts read-only. A shut-down or mismatched post office ends the
 * program without another try.
 */
#include "archiver/post_office_opening.h"

#include <algorithm>
#include <cstring>

#include "archiver/archiver_state.h"
#include "archiver/command_options.h"
#include "archiver/console_fields.h"
#include "archiver/files/dos_calls.h"
#include "archiver/files/fatal_end.h"
#include "archiver/message_database.h"
#include "archiver/path_helpers.h"
#include "archiver/quit_program.h"
#include "archiver/storage/profile_records.h"

namespace po::archiver {
namespace {

constexpr int kWordAttempts = 3;
constexpr int kOptionAttempts = 5;
// Of the option's (or the default's) attempts, the first two are silent.
constexpr int kSilentAttempts = 2;
constexpr std::size_t kDriveLength = 2;
constexpr int kPromptWidth = 40;

// Where the directory comes from and how often it may be tried.
struct DirectorySource {
  std::string first;     // the given directory
  bool too_long = false;  // then every attempt prompts
  bool silent_start = false;
  int attempts = kOptionAttempts;
};

bool HoldsDirectoryMark(const std::string& word) {
  return word.find(':') != std::string::npos || word.find('\\') != std::string::npos;
}

DirectorySource ChooseSource(ArchiverState& state) {
  DirectorySource source;
  if (!state.plain_words.empty() && HoldsDirectoryMark(state.plain_words.back())) {
    source.first = state.plain_words.back();
    state.plain_words.pop_back();
    source.attempts = kWordAttempts;
  } else {
    const OptionRecord& option = state.options[kDirectoryOption];
    source.first = option.given() && option.first_value() ? option.first_value()->text : kDefaultPostOffice;
    source.silent_start = true;
  }
  // A value that does not fit the directory is never cut to fit: the
  // directory is asked for instead.
  source.too_long = source.first.size() > kMaxDirectoryLength;
  // The emptied value is not tried; `too_long` makes ConnectPostOffice prompt on each attempt.
  if (source.too_long) source.first.clear();
  return source;
}

// The directory typed at the prompt; Escape ends the program.
std::string AskForDirectory() {
  std::string directory;
  if (PromptField("Post office directory: ", directory, kPromptWidth, kMaxDirectoryLength) == kEditEscaped) {
    QuitProgram(2);
  }
  return directory;
}

// Closes what an attempt opened, writing nothing.
void CloseAttempt(ArchiverState& state) {
  CloseMessageDatabase(state);
  CloseDbFile(state.post_office_file, true);
  state.post_office_file.handle = kNoHandle;
  // The next attempt opens its post office read-only again.
  state.read_only = true;
  SetReadOnlyAccess(true);
}

// One attempt on `directory`; true when the post office is open.
bool TryDirectory(ArchiverState& state, std::string directory) {
  // A bare drive such as "M:" gets no backslash, so the path becomes "M:DIRVAULT", in that drive's
  // current directory.
  AppendBackslash(directory);
  if (FileExistsInDir("TWPODOWN", directory)) {
    PrintText("Post office is shut down.\n");
    QuitProgram(2);
  }
  state.post_office_directory = directory;
  DbFileObject& file = state.post_office_file;
  file.path = directory + "DIRVAULT";
  file.file_number = 0;
  if (!OpenDbFile(file, 0)) {
    file.handle = kNoHandle;
    return false;
  }
  // Whether writing is allowed stands in the file itself, so it is opened and checked first and
  // reopened for reading and writing only when the post office is not read-only.
  CheckDatabaseVersion(state);
  SetReadOnlyAccess(state.read_only);
  if (!state.read_only && !ReopenDbFile(file, kModeReadWrite)) return false;
  return OpenMessageDatabase(state, !state.read_only);
}

}  // namespace

bool FileExistsInDir(const std::string& name, const std::string& directory) {
  DosHandle handle(DosOpen(directory + name, kModeRead));
  return handle.get() != kNoHandle;
}

void ReadProfile(DbFileObject& file, std::span<std::uint8_t> buffer, std::uint16_t type) {
  std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
  Dbp cursor = 0;
  // A cursor of 0 starts the search at the first record.
  const Dbp data = FindProfileRecord(file, type, cursor);
  if (data == 0) return;
  const std::uint8_t* bytes = MapDbOffset(file, data, static_cast<std::uint32_t>(buffer.size()));
  std::memcpy(buffer.data(), bytes, buffer.size());
}

void CheckDatabaseVersion(ArchiverState& state) {
  DbFileObject& file = state.post_office_file;
  // Tested before the rest, because the fields below are read at fixed places that belong to the
  // known level.
  if (ReadDbWord(file, kLevelField) != kKnownLevel) {
    PrintText("Incompatible database.\n");
    QuitProgram(1);
  }
  state.post_office_record = ReadDbLong(file, kMainRecordField);
  const std::uint8_t flags = *MapDbOffset(file, state.post_office_record + kPostOfficeFlags);
  state.read_only = (flags & kReadOnlyPostOffice) != 0;
  // Only 0 passes; a higher value asks for a newer program.
  if (*MapDbOffset(file, state.post_office_record + kLowestVersion) >= 1) {
    PrintText("Newer program version is required.\n");
    QuitProgram(1);
  }
  ReadProfile(file, state.policy, kLoginPolicyType);
}

void ConnectPostOffice(ArchiverState& state) {
  DirectorySource source = ChooseSource(state);
  if (source.too_long) PrintText("Database drive/dir. name too long.");
  for (int attempt = 1; attempt <= source.attempts; ++attempt) {
    // With "M:\TWDATA" from the option or the default, attempt 1 takes it whole and attempt 2 only
    // "M:", both without a message on failure, and attempts 3 to 5 prompt. A plain word is tried
    // once, with a message when it fails, and two prompts follow. A value that is too long prompts
    // from attempt 1 on.
    const bool given = !source.too_long && (attempt == 1 || (source.silent_start && attempt <= kSilentAttempts));
    std::string directory;
    if (!given) {
      directory = AskForDirectory();
    } else if (attempt == 1) {
      directory = source.first;
    } else {
      directory = source.first.substr(0, std::min(kDriveLength, source.first.size()));
    }
    if (TryDirectory(state, directory)) return;
    const bool silent = given && source.silent_start;
    if (!silent) PrintText("post office cannot be accessed\n");
    CloseAttempt(state);
  }
  QuitProgram(1);
}

}  // namespace po::archiver
