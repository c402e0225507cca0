/*
 * Makes, tests and clears away the directory for scratch files. The stored path is the one sign
 * that a directory exists: Make sets it only on success, Remove empties it, and the destructor
 * relies on that to do nothing twice. The write test uses the name for user number 0.
 */
#include "archiver/scratch_directory.h"

#include <array>
#include <vector>

#include "archiver/files/dos_calls.h"
#include "archiver/storage/numbered_files.h"
#include "platform/env.h"

namespace po::archiver {
namespace {

constexpr const char* kScratchPrefix = "SHELVER.";
constexpr std::uint32_t kProbeSize = 512;

}  // namespace

bool ScratchDirectory::Make(const std::string& parent) {
  Remove();
  std::string leaf;
  if (CurrentEnv()->MakePrivateDirectory(parent, kScratchPrefix, &leaf) != kDosOk) return false;
  path_ = parent + leaf + "\\";
  return true;
}

void ScratchDirectory::Remove() {
  if (path_.empty()) return;
  std::vector<DirectoryItem> items;
  if (CurrentEnv()->ListDirectory(path_, &items) == kDosOk) {
    // The files go first, as a directory has to be empty before it can be removed.
    for (const DirectoryItem& item : items) CurrentEnv()->Delete(path_ + item.name);
  }
  CurrentEnv()->RemoveDirectory(path_);
  path_.clear();
}

std::string ScratchFileName(const std::string& directory, std::uint32_t user_number) {
  return BuildNumberedFileName(directory, "SEG", static_cast<std::int32_t>(user_number), 0);
}

int TestTempDirectory(ScratchDirectory& scratch, const std::string& parent) {
  if (!scratch.Make(parent)) return 1;
  const std::string probe = ScratchFileName(scratch.path(), 0);
  DosHandle file(DosCreate(probe));
  if (file.get() == kNoHandle) {
    scratch.Remove();
    return 1;
  }
  const std::array<std::uint8_t, kProbeSize> zeros{};
  const bool written = DosWrite(file.get(), kProbeSize, zeros.data()) == kProbeSize;
  // The close counts as part of the test, and it comes before the delete so that the probe is no
  // longer open.
  const bool closed = file.Close();
  DosDelete(probe);
  if (written && closed) return 0;
  scratch.Remove();
  return 1;
}

}  // namespace po::archiver
