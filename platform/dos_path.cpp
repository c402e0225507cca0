#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace po {
namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name matches `component` ignoring case, or the
// component itself when none does.
std::string MatchInDirectory(const std::string& dir, const std::string& component) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return component;
  std::string found = component;
  while (dirent* e = readdir(d)) {
    if (SameIgnoringCase(e->d_name, component)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// `dir` and `name` joined by one '/'; an empty `dir` is the current one.
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::optional<std::string> MapDosName(const std::string& name, const VariableLookup& lookup) {
  std::string rest = name;
  std::string prefix;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    auto root = lookup(std::string("DOSDRIVE_") + letter);
    if (!root || root->empty()) return std::nullopt;
    prefix = *root;
    rest = rest.substr(2);
    // "M:name" is relative to the drive's current directory, its root here.
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/') rest = "/" + rest;
    if (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  }
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return prefix + rest;
}

std::string ResolveCaseBlind(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string result = path[0] == '/' ? "/" : "";
  // Once a component is missing, nothing below it can exist either.
  bool matching = true;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t slash = std::min(path.find('/', start), path.size());
    std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    if (matching && part != "." && part != ".." && !Exists(JoinPath(result, part))) {
      part = MatchInDirectory(result.empty() ? "." : result, part);
      matching = Exists(JoinPath(result, part));
    }
    result = JoinPath(result, part);
  }
  if (path.back() == '/' && result.back() != '/') result += '/';
  return result;
}

}  // namespace po
