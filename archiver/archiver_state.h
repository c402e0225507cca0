#pragma once
// What SHELVER keeps for its whole run.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archiver/date_text.h"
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
};

}  // namespace po::archiver
