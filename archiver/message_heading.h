#pragma once
// Composing a new stored message (MsgRecord) in a heading buffer: the
// 32-byte header, the fixed 20-byte stream entries, then the fields; the
// address groups made from directory entries; the recipients; the text
// item whose body waits in a scratch file until the record is stored.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/files/db_file_object.h"
#include "archiver/message_records.h"

namespace po::archiver {

struct ArchiverState;

// Field types a heading holds.
namespace field_type {
inline constexpr std::uint8_t kAuthor = 1;
inline constexpr std::uint8_t kPreferredAuthor = 2;
inline constexpr std::uint8_t kRecipient = 3;
inline constexpr std::uint8_t kSubject = 5;
inline constexpr std::uint8_t kStreamEntry = 6;
inline constexpr std::uint8_t kReceiptRequest = 14;
inline constexpr std::uint8_t kRoute = 15;
inline constexpr std::uint8_t kAlias = 20;
inline constexpr std::uint8_t kReceipt = 21;
}  // namespace field_type

// Header fields of a record.
namespace record_header {
inline constexpr std::uint32_t kTotal = 0;
inline constexpr std::uint32_t kTrailingOffset = 4;
inline constexpr std::uint32_t kHeaderPart = 8;
inline constexpr std::uint32_t kKind = 10;
inline constexpr std::uint32_t kReferences = 12;
inline constexpr std::uint32_t kSequence = 14;
inline constexpr std::uint32_t kDate = 18;
inline constexpr std::uint32_t kTime = 22;
inline constexpr std::uint32_t kItemCount = 26;
inline constexpr std::uint32_t kEntryCount = 28;
inline constexpr std::uint32_t kStreamNumber = 30;
inline constexpr std::uint16_t kStoredMessage = 'M';
}  // namespace record_header

// A stream entry's fields, from the entry's first byte.
namespace stream_entry {
inline constexpr std::uint32_t kBytes = 20;
inline constexpr std::uint32_t kItemIndex = 2;
inline constexpr std::uint32_t kItemType = 4;
inline constexpr std::uint32_t kStreamNumber = 6;
inline constexpr std::uint32_t kClass = 8;
inline constexpr std::uint32_t kSubStream = 10;
inline constexpr std::uint32_t kLength = 12;
inline constexpr std::uint32_t kPosition = 16;
inline constexpr std::uint16_t kTextItem = 1;
}  // namespace stream_entry

// The record being composed and its used length.
struct HeadingBuffer {
  RecordBuffer bytes{};
  std::uint32_t used = kRecordHeaderSize;

  std::uint16_t Word(std::uint32_t at) const;
  std::uint32_t Long(std::uint32_t at) const;
  void SetWord(std::uint32_t at, std::uint16_t value);
  void SetLong(std::uint32_t at, std::uint32_t value);
  // Opens `count` bytes at `at`, moving what follows; false when they do
  // not fit the buffer.
  bool Open(std::uint32_t at, std::uint32_t count);
};

// The recipients of the message being composed: kind 3 for a mailbox
// file of this post office, 15 for one reached through another post office
// (its message goes to that post office's mailbox file).
inline constexpr std::size_t kMostRecipients = 200;
inline constexpr std::uint8_t kLocalRecipient = 3;
inline constexpr std::uint8_t kRoutedRecipient = 15;
struct Recipient {
  std::uint8_t kind = kLocalRecipient;
  std::int32_t user_number = 0;
};
using RecipientTable = std::vector<Recipient>;

// The text of the field at `at` (its data up to the first zero).
std::string FieldText(const RecordBuffer& buffer, std::uint32_t at);

// The next field of `type` (0: any) at or after `position` within
// `used`, the position moved past it; 0 when none.
std::uint32_t FindField(const RecordBuffer& buffer, std::uint32_t used, std::uint8_t type,
                        std::uint32_t& position);
bool HasField(const HeadingBuffer& heading, std::uint8_t type);
// The last field of type 2, else the first of type 1; the position moved
// past it. 0 when there is neither.
std::uint32_t FindAuthorField(const RecordBuffer& buffer, std::uint32_t used, std::uint32_t& position);

// Whether `count` more bytes may be added: the buffer keeps room for a
// stream entry until it has one and for a subject until it has one.
// Prints "Heading buffer full." when not.
bool CheckHeadingSpace(const HeadingBuffer& heading, std::uint32_t count);

// A text field of at most 126 characters, not checked against the
// reserve (the receipt's short texts).
bool AddTextField(HeadingBuffer& heading, std::uint8_t type, std::string_view text);
// A field of `type` holding the entry's name as it is shown.
bool AddNameField(ArchiverState& state, HeadingBuffer& heading, std::uint8_t type, Dbp entry);
// The post office's own name.
std::string PostOfficeName(ArchiverState& state);
// Puts a route field naming this post office right behind the author
// field unless a route field stands there already.
bool EnsureAuthorRoute(ArchiverState& state, HeadingBuffer& heading);
// A field of `type` holding the entry's name, whatever its text.
bool AuthorIsEntry(ArchiverState& state, const HeadingBuffer& heading, std::uint8_t type, Dbp entry);
// The entry an alias or an entry reached through a hub links to; 0 when
// it links to none.
Dbp FollowEntryLink(ArchiverState& state, Dbp entry);
// The address group of an entry: its name (an alias's target), the route
// fields of the post offices its links pass, and for an alias the alias
// field. False when it did not fit or an alias leads nowhere.
bool AddAddressFromEntry(ArchiverState& state, HeadingBuffer& heading, std::uint8_t type, Dbp entry);
// Records the entry as a recipient, with the mailbox file its links end at.
bool AddRecipient(ArchiverState& state, RecipientTable& table, Dbp entry);

// Starts a new record: the header of now, no recipients, the logged-in
// user's author group.
void InitMessageHeading(ArchiverState& state, HeadingBuffer& heading, RecipientTable& table);

// The scratch file of a stream of the message being composed.
std::string SegTempFileName(ArchiverState& state, std::uint16_t stream_number);
// Makes item `item_index` a text item: an empty attribute stream and the
// body of the cells' low bytes (a carriage return followed by a line
// feed) in its scratch file. False when the file was not written whole.
bool AddTextItem(ArchiverState& state, HeadingBuffer& heading, std::uint16_t item_index,
                 const std::vector<std::uint16_t>& cells, std::uint16_t body_class, std::uint16_t attribute_class);
// Deletes the scratch files of the heading's streams that have a length.
void DeleteSegTempFiles(ArchiverState& state, const HeadingBuffer& heading);

}  // namespace po::archiver
