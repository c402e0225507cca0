#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <vector>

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
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  std::string result;
  bool absolute = path[0] == '/';
  bool matching = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (i == 0 && absolute) continue;  // the empty piece before the root
    if (part.empty()) continue;
    std::string dir = result.empty() ? (absolute ? "/" : "") : result;
    std::string piece = part;
    if (matching && part != "." && part != "..") {
      std::string candidate = (dir.empty() ? "" : (dir == "/" ? "/" : dir + "/")) + part;
      if (!Exists(candidate)) {
        piece = MatchInDirectory(dir.empty() ? "." : dir, part);
        candidate = (dir.empty() ? "" : (dir == "/" ? "/" : dir + "/")) + piece;
        if (!Exists(candidate)) matching = false;
      }
    }
    if (result.empty()) {
      result = absolute ? "/" + piece : piece;
    } else {
      result += (result == "/" ? "" : "/") + piece;
    }
  }
  if (result.empty()) return path;
  if (path.back() == '/' && result.back() != '/') result += '/';
  return result;
}

}  // namespace po
