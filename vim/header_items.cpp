/*
 * Reads attributes of a stored message from the engine and copies them, as the items the
 * application asks for, into its elements. FillHeaderItems takes the descriptors in order, and
 * FillOne picks a writer for each by its selector. The longer records are built in a local copy
 * first, so a failure on the way leaves the element untouched. ReadText, ReadWord and ReadLong
 * turn a failed read into empty text or 0, so an unreadable attribute does not by itself end the
 * fill.
 */
#include "vim/header_items.h"

#include <array>
#include <cstring>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/flat/owned_object.h"
#include "vim/address_book.h"
#include "vim/engine_wrappers.h"
#include "vim/name_at_post_office.h"
#include "vim/stored_message_codes.h"
#include "vim/vim_date.h"

namespace po::vim {
namespace {

VimStatus Status(std::uint16_t code) { return MakeVimStatus(code); }

// Header items.
namespace item {
inline constexpr std::uint32_t kDate = 19;
inline constexpr std::uint32_t kReserved25 = 25;
inline constexpr std::uint32_t kAuthorRecord = 34;
inline constexpr std::uint32_t kAuthorText = 35;
inline constexpr std::uint32_t kName = 53;
inline constexpr std::uint32_t kAttachedCount = 57;
inline constexpr std::uint32_t kPriority = 71;
inline constexpr std::uint32_t kAddressRecord = 75;
inline constexpr std::uint32_t kReference = 76;
inline constexpr std::uint32_t kReceiptWanted = 79;
inline constexpr std::uint32_t kSubject = 91;
inline constexpr std::uint32_t kSubjectLength = 92;
inline constexpr std::uint32_t kType = 98;
inline constexpr std::uint32_t kUnread = 103;
inline constexpr std::uint32_t kDirectoryAddress = 261;
inline constexpr std::uint32_t kRecordLength = 266;
}  // namespace item

constexpr std::uint32_t kAuthorKind = 0x10000002;
constexpr std::size_t kNameRecordSize = sizeof(VimNameRecord);
constexpr std::size_t kAddressTextSize = 1024;

bool IsUnservedHeaderItem(std::uint32_t selector) {
  switch (selector) {
    case 20: case 21: case 27: case 40: case 60: case 74: case 78: case 82: case 84: case 100: case 268:
    case 269: return true;
    default: return false;
  }
}

VimStatus WriteWord(void* element, std::uint32_t size, std::uint16_t value) {
  if (size < sizeof value) return Status(status::kBufferTooSmall);
  std::memcpy(element, &value, sizeof value);
  return Status(status::kSuccess);
}

// The entity type of an address kind; 0 for a kind that names no entity.
std::uint32_t EntityTypeOf(std::uint32_t kind) {
  // The result 0 makes WriteNameRecord fail before it writes, so a kind without a case here cannot
  // be delivered in a name record.
  switch (kind) {
    case 0x2: case 0x8: case 0x10: case 0x800: case 0x1000: case 0x20000: case 0x40000: case kAuthorKind:
      return kUserEntity;
    case 0x400: case 0x2000: return kListEntity;
    case 0x10000: return 101;
    default: return 0;
  }
}

// The 2316-byte name record: entity type, an address of kind 11 with the
// name, then kind 11 and the name " at " post office of `address_entry`.
VimStatus WriteNameRecord(void* element, std::uint32_t size, std::uint32_t kind, const std::string& name,
                          EngineObject* address_entry, Session* session) {
  if (size < kNameRecordSize) return Status(status::kBufferTooSmall);
  const std::uint32_t entity = EntityTypeOf(kind);
  if (entity == 0) return Status(status::kFailure);
  // Starting from zeros ends both texts and gives the unused bytes a fixed value.
  std::vector<std::uint8_t> record(kNameRecordSize, 0);
  StoreLe32(record.data() + offsetof(VimNameRecord, entity_type), entity);
  StoreLe32(record.data() + offsetof(VimNameRecord, name.kind), kAddressKind);
  // One byte less than the field, so a zero stays behind the name: of 2000 characters 1023 would
  // be copied.
  std::memcpy(record.data() + offsetof(VimNameRecord, name.address), name.data(),
              std::min(name.size(), kAddressTextSize - 1));
  StoreLe32(record.data() + offsetof(VimNameRecord, address_kind), kAddressKind);
  char* address = reinterpret_cast<char*>(record.data() + offsetof(VimNameRecord, address));
  // Without an entry the address text stays empty, though its kind is set, and the record still
  // counts as a success.
  if (address_entry != nullptr) {
    const VimStatus formatted = FormatNameAtPostOffice(address, kAddressTextSize, address_entry, session);
    if (formatted != 0) return formatted;
  }
  std::memcpy(element, record.data(), record.size());
  return Status(status::kSuccess);
}

// Finds the name in the directory, which moves it to the entry whose linked address is then read.
// A directory that does not open, an empty name or a name not found gives an empty text and no
// error.
VimStatus WriteDirectoryAddress(void* element, std::uint32_t size, const std::string& name, Session* session) {
  OwnedObject directory(OpenObject(session, nullptr, object_type::kDirectory));
  std::string address;
  if (directory != nullptr && !name.empty() &&
      FindEntryTranslated(directory.get(), stored::kTitle, name.c_str(), find_mode::kExact) != 0) {
    address = ReadText(directory.get(), stored::kLinkedAddress);
  }
  return WriteTextElement(element, size, address);
}

// The name comes from the message's author text, the address from the first entry of its author
// list. The size is tested here as well, so a short element is refused before the list is opened.
VimStatus WriteAuthorRecord(const HeaderSource& source, void* element, std::uint32_t size) {
  if (size < kNameRecordSize) return Status(status::kBufferTooSmall);
  OwnedObject author_list(OpenObject(source.session, source.message, object_type::kAuthor));
  if (author_list != nullptr) FirstEntry(author_list.get());
  return WriteNameRecord(element, size, kAuthorKind, ReadText(source.message, stored::kAuthor), author_list.get(),
                         source.session);
}

// The layout is three 32-bit values, low byte first: tag at offset 0, date at 4, time at 8.
VimStatus WriteDate(EngineObject* message, void* element, std::uint32_t size) {
  if (size < 12) return Status(status::kBadArgument);
  VimDate date;
  ReadMessageDate(message, &date);
  std::uint8_t bytes[12];
  StoreLe32(bytes, date.tag);
  StoreLe32(bytes + 4, date.date);
  StoreLe32(bytes + 8, date.time);
  std::memcpy(element, bytes, sizeof bytes);
  return Status(status::kSuccess);
}

// Turns the engine's numbers into VIM's: 1 becomes 0 (low), 2 stays 2 (high), and everything else,
// also a priority that cannot be read, becomes 1 (normal).
std::uint16_t VimPriority(EngineObject* message) {
  switch (ReadWord(message, stored::kPriority)) {
    case 1: return 0;
    case 2: return 2;
    default: return 1;
  }
}

// The order of the tests decides the answer when several apply. With a null buffer, selector
// 0x10013 gives kUnknownSelector, 20 gives kNotSupported and 19 gives kBadArgument.
VimStatus FillOne(const HeaderSource& source, const VimAttrDesc& descriptor, std::uint32_t index) {
  if (HighWord(descriptor.selector) != 0) return Status(status::kUnknownSelector);
  if (IsUnservedHeaderItem(descriptor.selector)) return Status(status::kNotSupported);
  if (descriptor.buffer == nullptr) return Status(status::kBadArgument);
  void* element = ElementOf(descriptor, index);
  const std::uint32_t size = descriptor.size;
  EngineObject* message = source.message;
  switch (descriptor.selector) {
    case item::kDate: return WriteDate(message, element, size);
    case item::kReserved25: return WriteWord(element, size, 0);
    case item::kAuthorRecord: return WriteAuthorRecord(source, element, size);
    case item::kAuthorText: return WriteTextElement(element, size, ReadText(message, stored::kAuthor));
    case item::kName:
    case item::kAddressRecord:
    case item::kDirectoryAddress:
      // Here the name is the message's kTitle and the message itself serves as the address entry,
      // while kAuthorRecord uses kAuthor and the author list.
      return WriteNameItem(descriptor.selector, element, size, message, kAuthorKind, source.session);
    case item::kAttachedCount:
      if (source.enumeration) return Status(status::kUnknownSelector);
      return WriteWord(element, size, source.attached_count);
    case item::kPriority: return WriteWord(element, size, VimPriority(message));
    case item::kReference: {
      if (!source.enumeration) return Status(status::kUnknownSelector);
      const VimRef reference{source.message_id, source.folder_id};
      if (size < sizeof reference) return Status(status::kBufferTooSmall);
      std::memcpy(element, &reference, sizeof reference);
      return Status(status::kSuccess);
    }
    case item::kReceiptWanted:
      if (source.enumeration) return Status(status::kUnknownSelector);
      return WriteWord(element, size, ReadWord(message, stored::kReceiptWanted));
    case item::kSubject: {
      // A length of 0, also one from a failed read, gives an empty text without reading the
      // subject itself.
      const bool empty = ReadWord(message, stored::kSubjectLength) == 0;
      return WriteTextElement(element, size, empty ? std::string() : ReadText(message, stored::kSubject));
    }
    case item::kSubjectLength:
      if (source.enumeration) return Status(status::kUnknownSelector);
      return WriteLongElement(element, size, ReadWord(message, stored::kSubjectLength));
    case item::kType: return WriteTextElement(element, size, MessageTypeText(source.session, message));
    case item::kUnread: {
      if (!source.enumeration) return Status(status::kUnknownSelector);
      // Bit 0 of the mark means read, and a message in a folder other than 0 counts as read
      // whatever its mark. In folder 0, mark 2 gives 1 and mark 3 gives 0; in folder 7, mark 2
      // gives 0.
      const bool unread = source.folder_id == 0 && (ReadWord(message, stored::kReadMark) & 1) == 0;
      return WriteWord(element, size, unread ? 1 : 0);
    }
    case item::kRecordLength:
      if (GetObjectType(message) != object_type::kMessages) return Status(status::kUnknownSelector);
      return WriteLongElement(element, size, ReadLong(message, stored::kRecordLength));
    default: return Status(status::kUnknownSelector);
  }
}

}  // namespace

// The last byte is set to 0 after the read, so the string ends inside the buffer even if the
// engine filled it. The limit must be at least 1, as back() needs an element.
std::string ReadText(EngineObject* object, AttributeCode code, std::size_t limit) {
  std::vector<char> text(limit, 0);
  if (GetAttributeTranslated(object, code, text.data(), text.size()) != err::kOk) return std::string();
  text.back() = 0;
  return std::string(text.data());
}

std::uint16_t ReadWord(EngineObject* object, AttributeCode code) {
  std::uint16_t value = 0;
  if (GetAttribute(object, code, &value, sizeof value) != err::kOk) return 0;
  return value;
}

std::uint32_t ReadLong(EngineObject* object, AttributeCode code) {
  std::uint32_t value = 0;
  if (GetAttribute(object, code, &value, sizeof value) != err::kOk) return 0;
  return value;
}

// Stops at the first failure and answers its status. With three descriptors and a failing second
// one, the first element is already filled and the third is not touched. A count of 0 succeeds.
VimStatus FillHeaderItems(const HeaderSource& source, std::uint16_t count, const VimAttrDesc* descriptors,
                          std::uint32_t index) {
  for (std::uint16_t i = 0; i < count; ++i) {
    const VimStatus filled = FillOne(source, descriptors[i], index);
    if (filled != 0) return filled;
  }
  return Status(status::kSuccess);
}

// The receipt mark wins: a receipt that also has undelivered addresses is still VIM_RTRC, and the
// address list is not opened for it. A list that cannot be opened counts as empty. The results are
// literals, which the caller must not free.
const char* MessageTypeText(Session* session, EngineObject* message) {
  if (GetObjectType(message) != object_type::kMessages) return "VIM_MAIL";
  if (ReadWord(message, stored::kIsReceipt) != 0) return "VIM_RTRC";
  OwnedObject undelivered(OpenObject(session, message, object_type::kAddressList));
  if (undelivered != nullptr && CountEntries(undelivered.get()) > 0) return "VIM_NDLR";
  return "VIM_MAIL";
}

// The caller must have put `entry` on the wanted entry beforehand. The address kind matters for
// the name record alone.
VimStatus WriteNameItem(std::uint32_t item, void* element, std::uint32_t size, EngineObject* entry,
                        std::uint32_t address_kind, Session* session) {
  const std::string name = ReadText(entry, stored::kTitle);
  switch (item) {
    case item::kName: return WriteTextElement(element, size, name);
    case item::kAddressRecord: return WriteNameRecord(element, size, address_kind, name, entry, session);
    case item::kDirectoryAddress: return WriteDirectoryAddress(element, size, name, session);
    default: return Status(status::kUnknownSelector);
  }
}

}  // namespace po::vim
