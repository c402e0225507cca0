#pragma once
// SHELVER's configuration file TARNWICK.INI: sections "[name]" and lines
// "key=value". The file named by TWCONFIG is read when that names a file
// that is not empty, else TARNWICK.INI in the program's directory. Section
// names and keys compare ignoring case; ';' begins a comment line. A value
// ends at CR, LF, the end of the text, or a byte 0xFF or 0xBE.

#include <cstddef>
#include <string>

namespace po::archiver {

namespace ini_result {
inline constexpr int kRead = 1;
inline constexpr int kAlreadyLoaded = -11;
inline constexpr int kNoFile = -6;
inline constexpr int kNoMemory = -7;
inline constexpr int kShortRead = -9;
}  // namespace ini_result

// The longest section name and key compared, and the longest value kept.
inline constexpr std::size_t kMaxIniName = 79;
inline constexpr std::size_t kMaxIniValue = 256;

class IniFile {
 public:
  // Reads the configuration; an ini_result code. `program_directory` ends
  // in a separator.
  int Read(const std::string& program_directory);
  // Read, with every failure only leaving the configuration empty.
  void Load(const std::string& program_directory) { Read(program_directory); }

  // The value of `key` in `section`, cut to `size` characters; `fallback`
  // (cut the same way) when the configuration has none. `*full_length`,
  // when given, gets the value's whole length.
  std::string GetValue(const std::string& section, const std::string& key, const std::string& fallback,
                       std::size_t size, std::size_t* full_length = nullptr) const;

  // The file that was read; empty when none was.
  const std::string& path() const { return path_; }
  // True when only this user may read the file that was read.
  bool private_to_user() const { return private_to_user_; }

  // For tests: a configuration text as if read from a file.
  void SetText(std::string text) {
    text_ = std::move(text);
    loaded_ = true;
  }

 private:
  std::string text_;
  std::string path_;
  bool loaded_ = false;
  bool private_to_user_ = false;
};

}  // namespace po::archiver
