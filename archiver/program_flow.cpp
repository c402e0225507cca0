#include "archiver/program_flow.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "archiver/archiver_state.h"
#include "archiver/cipher/root_key_loader.h"
#include "archiver/command_options.h"
#include "archiver/dos_services.h"
#include "archiver/engine_setup.h"
#include "archiver/files/dos_calls.h"
#include "archiver/folder_job.h"
#include "archiver/folders.h"
#include "archiver/files/fatal_end.h"
#include "archiver/files/io_retry_log.h"
#include "archiver/message_database.h"
#include "archiver/path_helpers.h"
#include "archiver/post_office_opening.h"
#include "archiver/quit_program.h"
#include "archiver/text_utils.h"
#include "archiver/user_login.h"
#include "platform/env.h"

namespace po::archiver {
namespace {

constexpr std::string_view kBanner = "\nSHELVER  1.0\n\n";
constexpr std::string_view kCurrentDirectory = ".\\";
// The section of the configuration file that holds "CMD": the one headed "[]".
const std::string kConfigurationSection;

const OptionValue* ValueOf(const ArchiverState& state, OptionIndex index) {
  const OptionRecord& record = state.options[index];
  return record.given() ? record.first_value() : nullptr;
}

// Steps through the option records in table order; false when "?" ended
// the program's work (the usage is printed).
bool TakeOptions(ArchiverState& state) {
  if (state.options[kHelpOption].given()) {
    PrintText(UsageText());
    return false;
  }
  if (const OptionValue* title = ValueOf(state, kFolderOption); title && title->text.size() <= kMaxFolderTitle) {
    state.folder_title = title->text;
  }
  if (state.options[kAllFoldersOption].given()) state.all_folders = true;
  // A password in a file others may read is as good as published; it is
  // not used, and the log-in asks for it instead.
  if (state.options[kPasswordOption].state == kOptionInConfiguration && !state.ini.private_to_user()) {
    PrintText("Password in configuration file ignored: only its owner may read it.\n");
    state.options[kPasswordOption] = OptionRecord{};
  }
  if (const OptionValue* archive = ValueOf(state, kArchiveOption)) {
    if (archive->text.size() > kMaxDirectoryLength || PathFileSize(archive->text) != 0) {
      EndProgram("invalid path for archives\n", 1);
    }
    state.archive_directory = archive->text;
    AppendBackslash(state.archive_directory);
  }
  return true;
}

// TEMP with a separator, when set; else the current directory. When the
// directory there cannot be written, the current directory is tried.
void ChooseTemporaryDirectory(ArchiverState& state) {
  std::string temp = CurrentEnv()->GetVariable("TEMP").value_or("");
  if (temp.empty()) {
    temp = std::string(kCurrentDirectory);
  } else {
    AppendBackslash(temp);
  }
  if (TestTempDirectory(state.scratch, temp) == 0) return;
  if (temp != kCurrentDirectory && TestTempDirectory(state.scratch, std::string(kCurrentDirectory)) == 0) return;
  EndProgram("Directory for storing temporary files is write protected.\n", 1);
}

// The start-up and the job; returns only by QuitProgram or with the exit
// code of a failure that ends before anything is open.
int Run(ArchiverState& state, int argc, char** argv) {
  PrintText(kBanner);
  state.program_directory = CurrentEnv()->ProgramDirectory();
  state.ini.Load(state.program_directory);
  state.texts = std::make_unique<ResourceTexts>(state.program_directory + "SHELVER.RI");
  state.user_display_name = state.texts->Get(text_number::kDisplayNameBeforeLogin);
  ResetEngine(state);

  const std::vector<char*> original(argv, argv + argc);
  const std::int16_t parsed = ParseCommandOptions(argc, argv, state.ini, kConfigurationSection, &state.options);
  for (int i = 1; i < argc; ++i) state.plain_words.emplace_back(argv[i]);
  const std::size_t word_count = argc > 1 ? static_cast<std::size_t>(argc - 1) : 0;
  WipeArgumentValues(original, std::span<char* const>(argv + (argc > 0 ? 1 : 0), word_count));
  if (parsed != option_result::kOk) {
    PrintText(OptionErrorText(parsed));
    if (state.options.size() > kHelpOption && state.options[kHelpOption].given()) PrintText(UsageText());
    return 1;
  }
  if (!TakeOptions(state)) return 0;

  if (state.archive_directory.empty()) state.archive_directory = GetCurrentDosDir();
  UpperCaseText(state.archive_directory);
  state.copy_buffer.assign(kCopyBufferSize, 0);
  SetSharingRetry(1);
  ChooseTemporaryDirectory(state);

  // From here on database files are open: their error-log lines take the
  // program's words and forms, and the files are keyed from the root key.
  UseLogTexts(*state.texts, state.country, [&state] { return state.user_display_name; });
  LoadRootKeyOrQuit();
  UseMessageDatabaseOf(state);
  ConnectPostOffice(state);
  LogInUser(state);
  EnsureSpecialFolders(state);
  DropCachedPages(state.mailbox_file);
  DropCachedPages(state.post_office_file);
  // A folder whose archiving failed is no success, though the others are
  // still archived.
  if (!RunJob(state)) QuitProgram(1);
  PrintText("SHELVER process successful.\n");
  QuitProgram(0);
}

}  // namespace

int ShelverMain(int argc, char** argv) {
  ArchiverState state;
  // Every fatal end of the engine comes out through QuitProgram.
  SetQuitFunction(QuitProgram);
  int code = 0;
  try {
    code = Run(state, argc, argv);
  } catch (const ShelverQuit& quit) {
    code = quit.exit_code;
  }
  ReleaseRun(state);
  // Nothing of this run may stay with the engine: its texts refer to the
  // state, which ends here.
  TheIoLogTexts() = IoLogTexts{};
  SetQuitFunction(nullptr);
  // Output that could not be written (a full disk) is no success, and is
  // said so, as the other programs say it.
  errno = 0;
  std::cout.flush();
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
    const int error = errno;
    std::string line = "error writing standard output";
    if (error != 0) line += std::string(": ") + std::strerror(error);
    std::fputs((line + "\n").c_str(), stderr);
    if (code == 0) code = 1;
  }
  return ProcessExitCode(code);
}

}  // namespace po::archiver
