#pragma once
// The values one run of a tool logs in with, and the counters of the log-in
// dialogue. Each value has the capacity of the buffer it had in the DOS
// tools; the setters keep a value within it.

#include <cstddef>
#include <string>

namespace po {

inline constexpr std::size_t kNameCapacity = 127;
inline constexpr std::size_t kPasswordCapacity = 127;
inline constexpr std::size_t kDirectoryCapacity = 79;
inline constexpr const char* kDefaultDirectory = "M:\\TWDATA";

// Keeps at most `capacity` characters of `text`.
std::string CutTo(const std::string& text, std::size_t capacity);

struct LoginValues {
  std::string name;
  std::string password;
  // A password word that was moved into the name, kept to be tried again.
  std::string saved_word;
  // Kept whole even when longer than kDirectoryCapacity: such a directory is
  // refused as one that cannot be opened rather than cut into another path.
  std::string directory;
  bool directory_set = false;
  std::string extra_word;

  bool name_given = false;
  bool password_given = false;

  void SetName(const std::string& text) { name = CutTo(text, kNameCapacity); }
  void SetPassword(const std::string& text) { password = CutTo(text, kPasswordCapacity); }
  // name + " " + word, within the name's capacity.
  void JoinToName(const std::string& word) { SetName(name + " " + word); }
};

}  // namespace po
