/*
 * Turns the options into calls of ArchiveFolder, which handles a single folder: it builds a
 * selection, marks the messages, opens the archive, returns the receipts and then archives. RunJob
 * takes the folder from the all-folders option, the given title or a prompt. A false from
 * ArchiveFolder becomes the job's result, while a title that is not found only prints a line and
 * still answers true.
 */
#include "archiver/folder_job.h"

#include "archiver/archive_writer.h"
#include "archiver/archiver_state.h"
#include "archiver/console_fields.h"
#include "archiver/files/fatal_end.h"
#include "archiver/folders.h"
#include "archiver/quit_program.h"
#include "archiver/receipts.h"
#include "archiver/text_utils.h"
#include "archiver/user_login.h"

namespace po::archiver {
namespace {

constexpr int kTitleFieldWidth = 30;

std::string CountLine(int archived, const std::string& name) {
  if (archived == 0) return "no messages archived\n";
  if (archived == 1) return "one message archived to " + name + "\n";
  return std::to_string(archived) + " messages archived to " + name + "\n";
}

bool ArchiveEveryFolder(ArchiverState& state) {
  bool sound = true;
  DbFileObject& mailbox = state.mailbox_file;
  WalkTitledRecords(mailbox, TitledList::kFolders, [&](Dbp folder) {
    std::string title = TitleOf(mailbox, folder).substr(0, kMaxFolderTitle);
    UpperCaseText(title);
    // ArchiveFolder stands left of the &&, so it runs even after an earlier failure; with the
    // operands swapped, the first failure would skip the remaining folders.
    sound = ArchiveFolder(state, folder, title) && sound;
    return true;
  });
  return sound;
}

}  // namespace

bool ArchiveFolder(ArchiverState& state, Dbp folder, const std::string& title) {
  SelectionList list;
  if (folder == 0) {
    BuildSelection(state, kInboxContainer, ReadDbLong(state.mailbox_file, kInboxHead), list);
  } else {
    BuildSelection(state, kFolderContainer, folder, list);
  }
  for (SelectionEntry& entry : list.entries) {
    if ((entry.flags & selection_flag::kContainer) == 0) entry.flags |= selection_flag::kSelected;
  }
  const std::string name = ArchiveFileName(title);
  ArchiveFile archive;
  // Opened before the receipts are returned, so that a refused archive ends the work with none
  // returned for this folder.
  if (!archive.Open(state.archive_directory + name)) return false;
  ReturnReceipts(state, list);
  PrintText("archiving messages from " + title + "...");
  const ArchiveCount count = ArchiveSelected(state, list, archive);
  PrintText(CountLine(count.archived, name));
  return !count.failed;
}

bool RunJob(ArchiverState& state) {
  if (state.all_folders) return ArchiveEveryFolder(state);
  std::string title = state.folder_title;
  if (title.empty()) {
    SetInputMask(false);
    if (PromptField("folder title: ", title, kTitleFieldWidth, static_cast<int>(kMaxFolderTitle)) == kEditEscaped) {
      QuitProgram(2);
    }
  }
  UpperCaseText(title);
  // Tested before the search, so a folder that is itself titled "Inbox" cannot be reached by its
  // title.
  if (title == "INBOX") return ArchiveFolder(state, 0, title);
  const Dbp folder = FindFolderByTitle(state.mailbox_file, TitledList::kFolders, title);
  if (folder != 0) return ArchiveFolder(state, folder, title);
  PrintText("folder \"" + title + "\" not found\n");
  return true;
}

}  // namespace po::archiver
