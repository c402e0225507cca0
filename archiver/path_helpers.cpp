/*
 * Works on the path text alone, except GetCurrentDosDir, which asks the environment.
 */
#include "archiver/path_helpers.h"

#include "platform/env.h"

namespace po::archiver {

std::size_t DirectoryPartLength(std::string_view path) {
  // In "C:\DATA\X.TXT" the last mark is at 7, giving 8.
  const std::size_t last = path.find_last_of(":\\/");
  return last == std::string_view::npos ? 0 : last + 1;
}

std::size_t CutToDirectory(std::string& path) {
  path.resize(DirectoryPartLength(path));
  return path.size();
}

std::size_t AppendBackslash(std::string& path) {
  // "M:" stays bare: a backslash would turn the drive's current directory into its root.
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') path += '\\';
  return path.size();
}

std::string GetCurrentDosDir() {
  std::optional<std::string> current = CurrentEnv()->CurrentDirectory();
  if (!current || current->empty() || current->size() > kMaxDirectoryLength) return ".\\";
  std::string directory = *current;
  AppendBackslash(directory);
  return directory;
}

}  // namespace po::archiver
