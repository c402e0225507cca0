#pragma once
// What an archive file holds after stations appended to it: its records
// found from its bytes (each header unscrambled, one record behind the
// other), whether the file ends where its last whole record ends, and the
// subjects the archive cursor reads, record by record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace po {
class Session;
}

namespace po::test {

struct ArchiveContents {
  bool opened = false;  // the archive cursor opened the file
  std::size_t records = 0;    // whole records found in the bytes
  std::uint32_t length = 0;   // of the file
  std::uint32_t whole_end = 0;  // where the last whole record ends
  // Read through the archive cursor, first to last.
  std::vector<std::string> subjects;

  // The file ends at its last whole record and the cursor read every one.
  bool Whole() const { return opened && whole_end == length && subjects.size() == records; }
  // Bytes behind the last whole record (a record begun and not finished).
  std::uint32_t tail() const { return length - whole_end; }
  std::string Report() const;
};

// In a session logged in to the post office the records came from.
ArchiveContents ReadArchiveContents(Session* session, const std::string& path);

}  // namespace po::test
