/*
 * Reads an archive file in two independent ways so that a test can compare them. The first walks
 * the raw bytes from header to header and notes where the last whole record ends; the second opens
 * the file through the engine and collects subjects. Report puts both results into one line for a
 * failure message.
 */
#include "tests/reliability/archive_check.h"

#include <fstream>
#include <iterator>

#include "engine/files/column_scramble.h"
#include "engine/flat/flat_api.h"
#include "messages/lists/msg.h"
#include "messages/record/msg_record_header.h"
#include "tests/reliability/reliability_office.h"

namespace po::test {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The header of the record at `at`, when a whole header lies there.
bool HeaderAt(const std::string& bytes, std::size_t at, MsgRecordHeader* header) {
  // The subtraction is unsigned, so `at` must not lie past the end; the calling loop ensures that.
  if (bytes.size() - at < MsgRecordHeader::kSize) return false;
  std::uint8_t plain[MsgRecordHeader::kSize];
  // Unscrambling starts afresh at each header, whatever its offset in the file.
  ColumnScramble::Unscramble(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), plain, sizeof plain);
  *header = MsgRecordHeader::Decode(plain);
  return true;
}

}  // namespace

std::string ArchiveContents::Report() const {
  return std::string(opened ? "" : "the archive cursor does not open it; ") + std::to_string(records) +
         " whole records ending at " + std::to_string(whole_end) + " of " + std::to_string(length) + " bytes, " +
         std::to_string(subjects.size()) + " read";
}

ArchiveContents ReadArchiveContents(Session* session, const std::string& path) {
  ArchiveContents contents;
  const std::string bytes = FileBytes(path);
  contents.length = static_cast<std::uint32_t>(bytes.size());
  MsgRecordHeader header;
  for (std::size_t at = 0; at < bytes.size() && HeaderAt(bytes, at, &header);) {
    // A length below the header size could keep the walk from moving on, and one beyond the
    // remaining bytes marks a record cut short. Comparing with what is left avoids overflow in a
    // sum.
    if (header.kind != kStoredRecordKind || header.total_length < MsgRecordHeader::kSize ||
        header.total_length > bytes.size() - at) {
      break;
    }
    at += header.total_length;
    ++contents.records;
    contents.whole_end = static_cast<std::uint32_t>(at);
  }
  Object archive(OpenExistingArchive(session, path.c_str()));
  // An empty file counts as opened even when the engine returns no archive for it.
  contents.opened = archive != nullptr || bytes.empty();
  if (!archive) return contents;
  for (std::uint32_t id = FirstEntry(archive.get()); id != 0; id = NextEntry(archive.get())) {
    char subject[128] = {};
    // The first subject that cannot be read ends the list, so fewer subjects than records points
    // to damage the raw walk does not see.
    if (GetAttribute(archive.get(), msg_attr::kSubject, subject, sizeof subject) != err::kOk) break;
    contents.subjects.push_back(subject);
  }
  return contents;
}

}  // namespace po::test
