/*
 * Builds a message record in a fixed buffer, with its recipients in a table and its text bodies in
 * scratch files. InitMessageHeading must run first: it sets the used length, the zeroed header and
 * the author group that route fields attach to. Address fields are appended at the end, while
 * stream entries go in behind the header and push the fields back, so a field's offset holds only
 * until the next insertion. Both get their room from HeadingBuffer::Open, and the searches share
 * the walk in FindField.
 */
#include "archiver/message_heading.h"

#include <algorithm>
#include <cstring>

#include "archiver/archiver_state.h"
#include "archiver/date_text.h"
#include "archiver/directory_names.h"
#include "archiver/files/dos_calls.h"
#include "archiver/files/fatal_end.h"
#include "archiver/little_endian.h"
#include "archiver/storage/number_lookups.h"
#include "archiver/storage/numbered_files.h"
#include "archiver/text_utils.h"

namespace po::archiver {
namespace {

constexpr std::uint32_t kStreamReserve = 43;
constexpr std::uint32_t kSubjectReserve = 63;
// With its closing zero such a text fills 127 data bytes, the largest length byte that
// ReadMessageRecord accepts when the record is read back.
constexpr std::size_t kLongestFieldText = 126;
constexpr Dbp kOwnNameLength = 54;
constexpr Dbp kOwnName = 56;
// No chain of links between directory entries is longer than this; a
// longer one loops.
constexpr int kLongestLinkPath = 64;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;

std::uint16_t FlagsOf(ArchiverState& state, Dbp entry) {
  return ReadDbWord(state.post_office_file, entry + kEntryFlags);
}

// Writes type, length byte, text and closing zero at the end; the length counts the zero. "AB" on
// a heading of 32 used bytes puts the type at 32, the length 3 at 33, the text at 34 and the zero
// at 36, and leaves 37 used. Nothing changes when it does not fit.
bool Appended(HeadingBuffer& heading, std::uint8_t type, std::string_view text) {
  text = text.substr(0, kLongestFieldText);
  const auto length = static_cast<std::uint32_t>(text.size() + 1);
  if (!heading.Open(heading.used, length + 2)) return false;
  // Open has already raised the used length, so the new field starts that much before it.
  std::uint8_t* field = heading.bytes.data() + heading.used - length - 2;
  field[0] = type;
  field[1] = static_cast<std::uint8_t>(length);
  std::memcpy(field + 2, text.data(), text.size());
  field[2 + text.size()] = 0;
  return true;
}

// Inserts a stream entry behind the existing ones; its offset, or 0.
std::uint32_t InsertStreamEntry(HeadingBuffer& heading, std::uint16_t item_index, std::uint16_t class_word,
                                std::uint16_t sub_stream) {
  const std::uint16_t entries = heading.Word(record_header::kEntryCount);
  // Entries lie without gaps from offset 32, so with one present the next goes to 52, and any
  // fields from there on move back by 20.
  const std::uint32_t at = kRecordHeaderSize + stream_entry::kBytes * entries;
  if (at > heading.used || !heading.Open(at, stream_entry::kBytes)) return 0;
  const auto stream_number = static_cast<std::uint16_t>(heading.Word(record_header::kStreamNumber) + 1);
  heading.SetWord(record_header::kStreamNumber, stream_number);
  heading.SetWord(record_header::kEntryCount, static_cast<std::uint16_t>(entries + 1));
  // Only the first stream of a new item raises the item count: for item 0 the first call makes it
  // 1, and the second call finds 1 and leaves it.
  if (item_index == heading.Word(record_header::kItemCount)) {
    heading.SetWord(record_header::kItemCount, static_cast<std::uint16_t>(item_index + 1));
  }
  heading.bytes[at] = field_type::kStreamEntry;
  // The length byte leaves out itself and the type, so 18 lets FindField step over the 20-byte
  // entry like any other field.
  heading.bytes[at + 1] = stream_entry::kBytes - 2;
  heading.SetWord(at + stream_entry::kItemIndex, item_index);
  heading.SetWord(at + stream_entry::kItemType, stream_entry::kTextItem);
  heading.SetWord(at + stream_entry::kStreamNumber, stream_number);
  heading.SetWord(at + stream_entry::kClass, class_word);
  heading.SetWord(at + stream_entry::kSubStream, sub_stream);
  // The length and position words keep the zeros Open put there; AddTextItem fills in the body's
  // length later.
  return at;
}

// The entry's body bytes written to its new scratch file; the count, or
// nothing when the file could not be made or written whole.
bool WriteBody(const std::string& name, const std::vector<std::uint16_t>& cells, std::uint32_t& length) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint16_t cell : cells) {
    const auto byte = static_cast<std::uint8_t>(cell & 0xFF);
    bytes.push_back(byte);
    // The added line feed counts in the stored length: the cells 'A' and 0x0D give three bytes.
    if (byte == kCarriageReturn) bytes.push_back(kLineFeed);
  }
  DosHandle file(DosCreate(name));
  if (file.get() == kNoHandle) return false;
  const auto count = static_cast<std::uint32_t>(bytes.size());
  length = WriteScrambledFile(file.get(), count, bytes.data());
  // Close comes first so that the file is closed after a short write too, and its result counts
  // towards success.
  return file.Close() && length == count;
}

}  // namespace

// None of these four accessors checks the offset; the caller must keep the whole word or long
// inside the buffer.
std::uint16_t HeadingBuffer::Word(std::uint32_t at) const { return LoadLe16(bytes.data() + at); }
std::uint32_t HeadingBuffer::Long(std::uint32_t at) const { return LoadLe32(bytes.data() + at); }
void HeadingBuffer::SetWord(std::uint32_t at, std::uint16_t value) { StoreLe16(bytes.data() + at, value); }
void HeadingBuffer::SetLong(std::uint32_t at, std::uint32_t value) { StoreLe32(bytes.data() + at, value); }
bool HeadingBuffer::Open(std::uint32_t at, std::uint32_t count) {
  if (at > used || used + count > bytes.size()) return false;
  // The two ranges may overlap, which memmove allows. The gap is then zeroed, and callers rely on
  // that: EnsureAuthorRoute writes no closing zero, and InsertStreamEntry leaves some words unset.
  std::memmove(bytes.data() + at + count, bytes.data() + at, used - at);
  std::memset(bytes.data() + at, 0, count);
  used += count;
  return true;
}

std::string FieldText(const RecordBuffer& buffer, std::uint32_t at) {
  if (at + 1 >= buffer.size()) return {};
  // Bounded by the buffer's end as well as by the length byte, so a length that runs past the
  // buffer cannot cause a read beyond it.
  const std::uint32_t length = std::min<std::uint32_t>(buffer[at + 1], static_cast<std::uint32_t>(buffer.size()) - at - 2);
  const char* data = reinterpret_cast<const char*>(buffer.data() + at + 2);
  return std::string(data, strnlen(data, length));
}

// The caller starts `position` at the end of the header or at a field's first byte. 0 can mean
// "none" because offset 0 lies in the header. `position` stays as it was when nothing is found,
// and a field that would run past `used` ends the search.
std::uint32_t FindField(const RecordBuffer& buffer, std::uint32_t used, std::uint8_t type, std::uint32_t& position) {
  used = std::min<std::uint32_t>(used, static_cast<std::uint32_t>(buffer.size()));
  std::uint32_t at = position;
  while (at + 1 < used) {
    const std::uint32_t next = at + 2 + buffer[at + 1];
    if (next > used) return 0;
    if (type == 0 || buffer[at] == type) {
      position = next;
      return at;
    }
    at = next;
  }
  return 0;
}

bool HasField(const HeadingBuffer& heading, std::uint8_t type) {
  std::uint32_t position = kRecordHeaderSize;
  return FindField(heading.bytes, heading.used, type, position) != 0;
}

std::uint32_t FindAuthorField(const RecordBuffer& buffer, std::uint32_t used, std::uint32_t& position) {
  std::uint32_t found = 0;
  std::uint32_t found_end = 0;
  std::uint32_t at = kRecordHeaderSize;
  while (const std::uint32_t field = FindField(buffer, used, field_type::kPreferredAuthor, at)) {
    found = field;
    // FindField has moved `at` behind the field just found, so this is where a route field would
    // be inserted.
    found_end = at;
  }
  if (found == 0) {
    at = kRecordHeaderSize;
    found = FindField(buffer, used, field_type::kAuthor, at);
    found_end = at;
  }
  if (found != 0) position = found_end;
  return found;
}

// A new heading with neither a stream entry nor a subject uses 32 bytes and reserves 43 + 63, so
// `count` may be at most 3,957: the sum must stay below 4,096. Each reserve falls away once its
// field exists.
bool CheckHeadingSpace(const HeadingBuffer& heading, std::uint32_t count) {
  const std::uint32_t reserve = HasField(heading, field_type::kStreamEntry) ? 0 : kStreamReserve;
  const std::uint32_t subject = HasField(heading, field_type::kSubject) ? 0 : kSubjectReserve;
  if (heading.used + count + reserve + subject < kRecordBufferSize) return true;
  PrintText("Heading buffer full.\n");
  return false;
}

bool AddTextField(HeadingBuffer& heading, std::uint8_t type, std::string_view text) {
  return Appended(heading, type, text);
}

bool AddNameField(ArchiverState& state, HeadingBuffer& heading, std::uint8_t type, Dbp entry) {
  const std::string name = FormatDirectoryName(state.post_office_file, entry);
  if (name.empty()) return false;
  // The 3 covers the type, the length byte and the closing zero; the name is measured as Appended
  // will cut it.
  if (!CheckHeadingSpace(heading, static_cast<std::uint32_t>(std::min(name.size(), kLongestFieldText) + 3))) {
    return false;
  }
  return Appended(heading, type, name);
}

std::string PostOfficeName(ArchiverState& state) {
  DbFileObject& dirvault = state.post_office_file;
  const std::uint16_t length = ReadDbWord(dirvault, kOwnNameLength);
  const Dbp text = ReadDbLong(dirvault, kOwnName);
  if (length == 0 || text == 0) return {};
  const std::uint32_t size = std::min<std::uint32_t>(length, kLongestFieldText + 1);
  const char* bytes = reinterpret_cast<const char*>(MapDbOffset(dirvault, text, size));
  return std::string(bytes, strnlen(bytes, size));
}

bool EnsureAuthorRoute(ArchiverState& state, HeadingBuffer& heading) {
  std::uint32_t after = 0;
  if (FindAuthorField(heading.bytes, heading.used, after) == 0) return false;
  // A route already there is kept whatever it names, so repeated calls add only one.
  if (after < heading.used && heading.bytes[after] == field_type::kRoute) return true;
  const std::string name = PostOfficeName(state);
  const auto length = static_cast<std::uint32_t>(name.size() + 1);
  // The room opens between the author field and what follows it, so later fields move back and
  // offsets to them no longer hold.
  if (!CheckHeadingSpace(heading, length + 2) || !heading.Open(after, length + 2)) return false;
  heading.bytes[after] = field_type::kRoute;
  heading.bytes[after + 1] = static_cast<std::uint8_t>(length);
  std::memcpy(heading.bytes.data() + after + 2, name.data(), name.size());
  return true;
}

// Compares the shown name with each field of the type in turn, as FindField moves `at` on. An
// entry without a name matches nothing.
bool AuthorIsEntry(ArchiverState& state, const HeadingBuffer& heading, std::uint8_t type, Dbp entry) {
  const std::string name = FormatDirectoryName(state.post_office_file, entry);
  std::uint32_t at = kRecordHeaderSize;
  while (const std::uint32_t field = FindField(heading.bytes, heading.used, type, at)) {
    if (!name.empty() && FieldText(heading.bytes, field) == name) return true;
  }
  return false;
}

// The link is stored as a number in the entry's location record, not as an offset, so it is looked
// up through EntryByNumber. An entry with neither flag ends the chain.
Dbp FollowEntryLink(ArchiverState& state, Dbp entry) {
  DbFileObject& dirvault = state.post_office_file;
  if ((FlagsOf(state, entry) & (entry_flag::kThroughHub | entry_flag::kAlias)) == 0) return 0;
  const Dbp location = ReadDbLong(dirvault, entry + kEntryLocation);
  if (location == 0) return 0;
  return EntryByNumber(dirvault, static_cast<std::int32_t>(ReadDbLong(dirvault, location + kLocationLinkedNumber)));
}

// The order is name, routes, alias, which FindFieldOfType relies on when it skips routes to reach
// an alias. Fields added before a failure stay in the heading.
bool AddAddressFromEntry(ArchiverState& state, HeadingBuffer& heading, std::uint8_t type, Dbp entry) {
  const Dbp alias = (FlagsOf(state, entry) & entry_flag::kAlias) != 0 ? entry : 0;
  Dbp named = entry;
  for (int step = 0; (FlagsOf(state, named) & entry_flag::kAlias) != 0; ++step) {
    named = FollowEntryLink(state, named);
    // At most 64 alias links are followed; a longer chain, one that ends without a target, or one
    // that reaches a post office has no mailbox name to show.
    if (named == 0 || step == kLongestLinkPath || (FlagsOf(state, named) & entry_flag::kPostOffice) != 0) return false;
  }
  if (!AddNameField(state, heading, type, named)) return false;
  Dbp hop = FollowEntryLink(state, named);
  for (int step = 0; hop != 0 && step < kLongestLinkPath; ++step) {
    if ((FlagsOf(state, hop) & entry_flag::kPostOffice) != 0) {
      // Each post office passed adds its own route, and the author then needs one too. When the
      // author group itself is being built, the route just added already stands behind the author
      // field.
      if (!AddNameField(state, heading, field_type::kRoute, hop) || !EnsureAuthorRoute(state, heading)) return false;
    }
    hop = FollowEntryLink(state, hop);
  }
  return alias == 0 || AddNameField(state, heading, field_type::kAlias, alias);
}

// Walks the links to the last entry and takes that one's user number. For links A to B to C with B
// a post office, the kind is 15 and the number is C's. A full table of 200 refuses the entry.
bool AddRecipient(ArchiverState& state, RecipientTable& table, Dbp entry) {
  if (table.size() >= kMostRecipients) return false;
  Recipient recipient;
  Dbp last = entry;
  for (int step = 0; entry != 0 && step <= kLongestLinkPath; ++step) {
    if ((FlagsOf(state, entry) & entry_flag::kPostOffice) != 0) recipient.kind = kRoutedRecipient;
    last = entry;
    entry = FollowEntryLink(state, entry);
  }
  recipient.user_number = static_cast<std::int32_t>(ReadDbLong(state.post_office_file, last + kEntryUserNumber));
  table.push_back(recipient);
  return true;
}

// The used length must be set before the author group is appended. Lengths, references and
// sequence stay zero here, and ReadMessageRecord refuses a record with no references.
void InitMessageHeading(ArchiverState& state, HeadingBuffer& heading, RecipientTable& table) {
  heading.bytes.fill(0);
  heading.used = kRecordHeaderSize;
  heading.SetWord(record_header::kKind, record_header::kStoredMessage);
  heading.SetLong(record_header::kDate, GetDosDate());
  heading.SetLong(record_header::kTime, GetDosTime());
  table.clear();
  AddAddressFromEntry(state, heading, field_type::kAuthor, state.first_alias != 0 ? state.first_alias : state.user_entry);
}

std::string SegTempFileName(ArchiverState& state, std::uint16_t stream_number) {
  return BuildNumberedFileName(state.scratch.path(), "SEG", state.user_number, stream_number);
}

bool AddTextItem(ArchiverState& state, HeadingBuffer& heading, std::uint16_t item_index,
                 const std::vector<std::uint16_t>& cells, std::uint16_t body_class, std::uint16_t attribute_class) {
  // In a new heading the attribute stream gets number 1 at offset 32 and the body number 2 at 52,
  // moving the fields back by 40 bytes in all. Both share the item index.
  if (InsertStreamEntry(heading, item_index, attribute_class, 1) == 0) return false;
  const std::uint32_t body = InsertStreamEntry(heading, item_index, body_class, 0);
  if (body == 0) return false;
  // The number is read back from the entry because InsertStreamEntry returns only its offset; the
  // file name must carry the same number for DeleteSegTempFiles to find it.
  const std::string name = SegTempFileName(state, heading.Word(body + stream_entry::kStreamNumber));
  std::uint32_t length = 0;
  if (!WriteBody(name, cells, length)) {
    DosDelete(name);
    // With length 0 DeleteSegTempFiles passes this entry by; its file is already deleted. The two
    // entries stay in the heading.
    heading.SetLong(body + stream_entry::kLength, 0);
    return false;
  }
  heading.SetLong(body + stream_entry::kLength, length);
  return true;
}

void DeleteSegTempFiles(ArchiverState& state, const HeadingBuffer& heading) {
  const std::uint16_t entries = heading.Word(record_header::kEntryCount);
  for (std::uint16_t i = 0; i < entries; ++i) {
    const std::uint32_t at = kRecordHeaderSize + stream_entry::kBytes * i;
    // Stops when the entry count claims more entries than the used bytes hold.
    if (at + stream_entry::kBytes > heading.used) break;
    // Attribute streams keep length 0 and have no scratch file.
    if (heading.Long(at + stream_entry::kLength) != 0) {
      DosDelete(SegTempFileName(state, heading.Word(at + stream_entry::kStreamNumber)));
    }
  }
}

}  // namespace po::archiver
