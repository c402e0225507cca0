#pragma once
// What SHELVER keeps for its whole run.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archiver/date_text.h"
#include "archiver/files/db_file_object.h"
#include "archiver/ini_file.h"
#include "archiver/resource_texts.h"
#include "archiver/scratch_directory.h"
#include "console/option_parser.h"

namespace po::archiver {

// The longest folder title.
inline constexpr std::size_t kMaxFolderTitle = 126;
// The archive writer gathers message bytes in a buffer of this size.
inline constexpr std::size_t kCopyBufferSize = 0xA000;

struct ArchiverState {
  // The directory of the program's own executable, ending in a separator.
  std::string program_directory;
  // Where scratch files are made: the private directory inside TEMP (or
  // the current directory), ending in '\'.
  ScratchDirectory scratch;
  // Where archive files are written, upper-cased, ending in '\' or ':'.
  std::string archive_directory;
  std::string folder_title;
  bool all_folders = false;
  std::vector<std::uint8_t> copy_buffer;
  // One record per pattern of the option table.
  std::vector<OptionRecord> options;
  // The plain words the parse left, in their order; copied out of the
  // argument memory, which is then wiped.
  std::vector<std::string> plain_words;
  IniFile ini;
  CountrySettings country;
  std::unique_ptr<ResourceTexts> texts;
  // Set while the post office may be changed only inside an update
  // bracket; the database file layer follows it (SetReadOnlyAccess).
  bool read_only = true;
  // The user's display name as the error log shows it; the resource text
  // 281 before the log-in.
  std::string user_display_name;
  // The two database files: the user's mailbox file and the post office
  // file (DIRVAULT).
  DbFileObject mailbox_file;
  DbFileObject post_office_file;

  // The post office directory, ending in '\' (or ':' for a bare drive).
  std::string post_office_directory;
  // DBP of the PostOfficeRecord in DIRVAULT.
  Dbp post_office_record = 0;
  // The post office's LoginPolicy, all zero when it has none.
  std::array<std::uint8_t, 18> policy{};
  // The message database (MSGVAULT); kNoHandle while closed.
  FileHandle message_database = kNoHandle;

  // Set by the log-in.
  Dbp user_entry = 0;
  Dbp first_alias = 0;  // the alias the name was found through, or 0
  std::uint16_t entry_flags = 0;
  std::int32_t user_number = 0;
  Dbp inbox_head = 0;
  // While set, the name and password options may stand in for prompts.
  bool use_options = true;

  // The user's folders titled "Drafts", "Message Log" and "Trash" (0 when
  // there is none), found once after the log-in.
  Dbp drafts_folder = 0;
  Dbp message_log_folder = 0;
  Dbp trash_folder = 0;
};

}  // namespace po::archiver
