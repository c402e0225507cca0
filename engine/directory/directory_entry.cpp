/*
 * Converts a directory entry between its 38 stored bytes and the DirectoryEntry struct, and
 * derives the letter for an entry's kind from its flags. Decode and Encode share one set of
 * offsets, so a field moved in one moves in the other. Neither checks the buffer: the caller must
 * supply at least DirectoryEntry::kSize bytes.
 */
#include "engine/directory/directory_entry.h"

#include "engine/base/byte_order.h"

namespace po {
namespace {

// The fields are packed without padding: the 32-bit name starts at 6, right behind the 16-bit
// length at 4, so each field is loaded and stored by itself.
constexpr std::size_t kNext = 0;
constexpr std::size_t kNameLength = 4;
constexpr std::size_t kName = 6;
constexpr std::size_t kUserNumber = 10;
constexpr std::size_t kLoginDate = 14;
constexpr std::size_t kLoginTime = 18;
constexpr std::size_t kCommentLength = 22;
constexpr std::size_t kComment = 24;
constexpr std::size_t kFlags = 28;
constexpr std::size_t kLocation = 30;
constexpr std::size_t kPrevious = 34;

}  // namespace

DirectoryEntry DirectoryEntry::Decode(const std::uint8_t* bytes) {
  DirectoryEntry e;
  e.next = LoadLe32(bytes + kNext);
  e.name_length = LoadLe16(bytes + kNameLength);
  e.name = LoadLe32(bytes + kName);
  e.user_number = LoadLeSigned32(bytes + kUserNumber);
  e.login_date = DateStamp::Decode(bytes + kLoginDate);
  e.login_time = TimeStamp::Decode(bytes + kLoginTime);
  e.comment_length = LoadLe16(bytes + kCommentLength);
  e.comment = LoadLe32(bytes + kComment);
  e.flags = LoadLe16(bytes + kFlags);
  e.location = LoadLe32(bytes + kLocation);
  e.previous = LoadLe32(bytes + kPrevious);
  return e;
}

void DirectoryEntry::Encode(std::uint8_t* bytes) const {
  StoreLe32(bytes + kNext, next);
  StoreLe16(bytes + kNameLength, name_length);
  StoreLe32(bytes + kName, name);
  // The cast keeps the bit pattern: -1 is stored as 0xFFFFFFFF.
  StoreLe32(bytes + kUserNumber, static_cast<std::uint32_t>(user_number));
  login_date.Encode(bytes + kLoginDate);
  login_time.Encode(bytes + kLoginTime);
  StoreLe16(bytes + kCommentLength, comment_length);
  StoreLe32(bytes + kComment, comment);
  StoreLe16(bytes + kFlags, flags);
  StoreLe32(bytes + kLocation, location);
  StoreLe32(bytes + kPrevious, previous);
}

char LocationLetter(std::uint16_t flags) {
  using namespace entry_flag;
  // The first test that holds decides, so the order matters: 0x0049, both hub and alias, gives 'r'
  // and not 'a'.
  if ((flags & kRemote) == 0) return 'L';
  if ((flags & kPostOffice) != 0) return (flags & kViaHub) != 0 ? 'p' : 'P';
  if ((flags & kViaHub) != 0) return 'r';
  if ((flags & kAlias) != 0) return 'a';
  return 'R';
}

}  // namespace po
