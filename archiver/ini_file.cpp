/*
 * Loads a text of [section] headers and key=value lines once, keeps it whole in memory and
 * searches it anew for each value. Read must come first, since GetValue answers the fallback until
 * loaded_ is set. GetValue finds the section's header, and FindKeyInSection then goes through the
 * lines below it.
 */
#include "archiver/ini_file.h"

#include <new>
#include <optional>
#include <string_view>

#include "archiver/dos_services.h"
#include "archiver/files/dos_calls.h"
#include "archiver/text_utils.h"
#include "platform/env.h"

namespace po::archiver {
namespace {

using namespace ini_result;

bool EndsValue(char ch) {
  // Without the cast, a signed char would be negative for these high bytes and never match.
  const auto byte = static_cast<unsigned char>(ch);
  return ch == '\r' || ch == '\n' || byte == 0xFF || byte == 0xBE;
}

bool EndsLine(char ch) { return ch == '\r' || ch == '\n'; }

// Where the line after the one holding `at` begins.
std::size_t NextLine(std::string_view text, std::size_t at) {
  while (at < text.size() && !EndsLine(text[at])) ++at;
  while (at < text.size() && EndsLine(text[at])) ++at;
  // A whole run of line ends is passed, so CR LF and blank lines take one call; at the text's end
  // this is text.size(), which stops the callers' loops.
  return at;
}

// Names longer than the limit are compared by their first 79 characters,
// as a 79-character buffer would hold them.
bool SameName(std::string_view found, std::string_view wanted) {
  return EqualTextNoCase(found.substr(0, kMaxIniName), wanted.substr(0, kMaxIniName));
}

// The value of `key` in the section whose header line ends just before
// `at`; nullopt when the section ends first.
std::optional<std::string_view> FindKeyInSection(std::string_view text, std::size_t at, std::string_view key) {
  while (at < text.size()) {
    const char first = text[at];
    if (first == '[') return std::nullopt;
    if (first == ';' || EndsLine(first)) {
      at = NextLine(text, at);
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !EndsLine(text[end]) && text[end] != '=') ++end;
    if (end >= text.size() || text[end] != '=') {
      at = NextLine(text, at);
      continue;
    }
    // "Size = 10" gives the name "Size" and the value "10"; blanks before the name or after the
    // value are kept and count.
    std::string_view found = text.substr(at, end - at);
    while (!found.empty() && (found.back() == ' ' || found.back() == '\t')) found.remove_suffix(1);
    if (SameName(found, key)) {
      std::size_t start = end + 1;
      while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
      std::size_t stop = start;
      while (stop < text.size() && !EndsValue(text[stop])) ++stop;
      return text.substr(start, stop - start);
    }
    at = NextLine(text, at);
  }
  return std::nullopt;
}

}  // namespace

int IniFile::Read(const std::string& program_directory) {
  if (loaded_) return kAlreadyLoaded;
  path_.clear();
  // The directory must end with its separator, as the name is joined on directly.
  std::string path = program_directory + "TARNWICK.INI";
  if (std::optional<std::string> named = CurrentEnv()->GetVariable("TWCONFIG")) {
    // A named file that is missing or empty leaves the default path in force.
    if (!named->empty() && PathFileSize(*named) != 0) path = *named;
  }
  const std::uint32_t size = PathFileSize(path);
  if (size == 0) return kNoFile;
  const FileHandle opened = DosOpen(path, kOpenReadOnly);
  if (opened == kNoHandle) return kNoFile;
  DosHandle file(opened);
  std::string text;
  try {
    text.assign(size, '\0');
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  const std::uint32_t got = DosRead(file.get(), size, text.data());
  text.resize(got);
  text_ = std::move(text);
  loaded_ = true;
  // After a short read the part that arrived already serves GetValue, and another Read answers
  // kAlreadyLoaded; path_ stays empty.
  if (got != size) return kShortRead;
  private_to_user_ = CurrentEnv()->OnlyOwnerMayRead(file.get());
  path_ = path;
  return kRead;
}

std::string IniFile::GetValue(const std::string& section, const std::string& key, const std::string& fallback,
                              std::size_t size, std::size_t* full_length) const {
  std::optional<std::string_view> value;
  const std::string_view text = text_;
  std::size_t at = 0;
  while (loaded_ && !value) {
    at = text.find('[', at);
    if (at == std::string_view::npos) break;
    const std::size_t close = text.find_first_of("]\r\n", at + 1);
    const std::size_t name_end = close == std::string_view::npos ? text.size() : close;
    const std::string_view name = text.substr(at + 1, name_end - at - 1);
    at = name_end;
    if (close == std::string_view::npos || text[close] != ']' || !SameName(name, section)) continue;
    value = FindKeyInSection(text, NextLine(text, close), key);
    // Only the first section of that name counts: a key it lacks gives the fallback, even if a
    // later section of the same name holds it.
    if (!value) break;
  }
  const std::string_view chosen = value ? *value : std::string_view(fallback);
  // Taken before the cut, so a caller can tell a shortened value: 12 characters with size 8 return
  // 8 and report 12.
  if (full_length != nullptr) *full_length = chosen.size();
  return std::string(chosen.substr(0, size));
}

}  // namespace po::archiver
