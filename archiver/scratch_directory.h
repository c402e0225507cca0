#pragma once
// SHELVER's scratch files live in a directory of its own, made with an
// unpredictable name inside the temporary directory and open to this user
// only, so that no other user of a shared TEMP can guess, plant or read
// them. The directory goes away, with whatever was left in it, when the
// program ends.

#include <cstdint>
#include <string>

namespace po::archiver {

class ScratchDirectory {
 public:
  ScratchDirectory() = default;
  ~ScratchDirectory() { Remove(); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Makes the directory inside `parent` (empty or ending in a separator);
  // false when it cannot be made. A directory made before is removed first.
  bool Make(const std::string& parent);
  // Removes the files in it and then the directory; nothing when none.
  void Remove();
  // The directory, ending in '\'; empty when none is made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The name of the write probe and of the first scratch file: "SEG" and the
// user number in five characters, as every numbered file is named (0
// before the log-in).
std::string ScratchFileName(const std::string& directory, std::uint32_t user_number);

// Makes the scratch directory in `parent` and checks that a file of 512
// bytes can be written there: 0 when it can, 1 when it cannot (and then no
// scratch directory is left).
int TestTempDirectory(ScratchDirectory& scratch, const std::string& parent);

}  // namespace po::archiver
