// The VIM library's calls on single address-book entries: reading and
// changing their attributes, creating and removing them.

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "vim/address_book.h"
#include "vim/call_frame.h"
#include "vim/charset.h"
#include "vim/engine_wrappers.h"
#include "vim/vim.h"

namespace po::vim {
namespace {

constexpr AttributeCode kSortName = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kComment = MakeAttribute(kAttrText, 4);
constexpr AttributeCode kAddress = MakeAttribute(kAttrText, 5);
constexpr AttributeCode kLinkedAddress = MakeAttribute(kAttrText, 6);
constexpr AttributeCode kNameFirstFirst = MakeAttribute(kAttrText, 38);
constexpr AttributeCode kPassword = MakeAttribute(kAttrText, 39);
// The location is written through this code but read through the next one; the two are not
// interchangeable.
constexpr AttributeCode kSetLocation = MakeAttribute(kAttrWord, 10);
constexpr AttributeCode kLocationLetter = MakeAttribute(kAttrWord, 19);

namespace item {
inline constexpr std::uint32_t kAddress = 1;
inline constexpr std::uint32_t kComment = 14;
// Both name selectors are served alike in reading, changing and creating.
inline constexpr std::uint32_t kName = 53;
inline constexpr std::uint32_t kName2 = 73;
inline constexpr std::uint32_t kEntityType = 98;
inline constexpr std::uint32_t kLocation = 257;
inline constexpr std::uint32_t kLinkedAddress = 261;
inline constexpr std::uint32_t kPassword = 275;
}  // namespace item

constexpr std::uint32_t kNameFieldSize = 127;
// With its closing zero such a text takes 127 bytes.
constexpr std::uint32_t kLongestText = 126;
constexpr std::uint32_t kLongestPassword = 64;
// This is the 4-byte kind, 1023 characters of text and the closing zero.
constexpr std::uint32_t kAddressValueSize = 1028;
constexpr std::size_t kLongestAddress = 1023;

VimStatus Status(std::uint16_t code, EngineError engine_code = 0) { return MakeVimStatus(code, engine_code); }

// Selectors that are recognised but not offered. They are answered as not supported, which lets a
// caller tell them from unknown ones.
bool IsUnservedItem(std::uint32_t selector) { return selector == 2 || selector == 32 || selector == 43 || selector == 50; }

struct LocationRow {
  std::uint32_t selector;
  char letter;
};
// Case matters in the letters: 'R' and 'r' belong to different selectors, as do 'P' and 'p'. The
// table is read in both directions, so selectors and letters must each stay unique.
constexpr std::array<LocationRow, 6> kLocations{{
    {45, 'L'}, {259, 'R'}, {260, 'r'}, {258, 'a'}, {273, 'P'}, {274, 'p'},
}};

std::optional<char> LetterOfSelector(std::uint32_t selector) {
  for (const LocationRow& row : kLocations) {
    if (row.selector == selector) return row.letter;
  }
  return std::nullopt;
}

std::uint32_t SelectorOfLetter(char letter) {
  // The table holds only the small letter, so both 'A' and 'a' come out as 258.
  if (letter == 'A') letter = 'a';
  for (const LocationRow& row : kLocations) {
    if (row.letter == letter) return row.selector;
  }
  // A letter without a row is answered as its own code, 'X' as 88. The cast to unsigned keeps a
  // byte such as 0xE9 at 233 where a signed char would turn into a huge 32-bit number.
  return static_cast<unsigned char>(letter);
}

// A text value of a descriptor: it must end inside the descriptor's size.
std::optional<std::string> TextValue(const VimAttrDesc& descriptor) {
  if (descriptor.buffer == nullptr) return std::nullopt;
  const char* text = static_cast<const char*>(descriptor.buffer);
  const std::size_t length = strnlen(text, descriptor.size);
  // strnlen answers the full size when it meets no zero, so an unterminated text is refused, and
  // so is a descriptor of size 0. "Bob" with its zero in 4 bytes gives length 3 and passes.
  if (length == descriptor.size) return std::nullopt;
  return std::string(text, length);
}

std::optional<std::uint32_t> LongValue(const VimAttrDesc& descriptor) {
  std::uint32_t value = 0;
  if (descriptor.buffer == nullptr || descriptor.size < sizeof value) return std::nullopt;
  // Copied bytewise because the caller's buffer need not be aligned for a 32-bit read. A buffer
  // larger than 4 bytes is accepted and the rest ignored.
  std::memcpy(&value, descriptor.buffer, sizeof value);
  return value;
}

// The address text of an address value: 32-bit kind 11, then the text.
std::optional<std::string> AddressValue(const VimAttrDesc& descriptor) {
  std::optional<std::uint32_t> kind = LongValue(descriptor);
  // A kind that could be read proves the size is at least 4, so the subtraction below cannot wrap.
  // Keep this test ahead of it.
  if (!kind || *kind != kAddressKind || descriptor.size > kAddressValueSize) return std::nullopt;
  // Describes the text part alone, so that TextValue can check its end: a 20-byte value leaves 16
  // bytes for text and zero. A value of just 4 bytes leaves none and is refused.
  const VimAttrDesc text{descriptor.selector, descriptor.size - 4, static_cast<char*>(descriptor.buffer) + 4};
  std::optional<std::string> address = TextValue(text);
  if (!address || address->size() > kLongestAddress) return std::nullopt;
  return address;
}

VimStatus ReadEntryText(EngineObject* entry, bool directory, AttributeCode code, std::string* text) {
  // Entries of a mailing list book are not asked for these texts; they answer success with an
  // empty text.
  if (!directory) {
    text->clear();
    return Status(status::kSuccess);
  }
  return ReadTextAttribute(entry, code, text);
}

// Answers one descriptor by writing into its buffer. The selector's high word and the unserved
// selectors are checked before the buffer, so selector 2 is reported as not supported even with a
// null buffer.
VimStatus GetOne(const VimAttrDesc& descriptor, EngineObject* entry, const AddressBookHandle& book) {
  if (HighWord(descriptor.selector) != 0) return Status(status::kUnknownSelector);
  if (IsUnservedItem(descriptor.selector)) return Status(status::kNotSupported);
  if (descriptor.buffer == nullptr) return Status(status::kBadArgument);
  const bool directory = book.is_directory();
  std::string text;
  VimStatus read = Status(status::kSuccess);
  switch (descriptor.selector) {
    case item::kComment:
    case item::kLinkedAddress:
      read = ReadEntryText(entry, directory, descriptor.selector == item::kComment ? kComment : kLinkedAddress, &text);
      return read != 0 ? read : WriteTextElement(descriptor.buffer, descriptor.size, text);
    case item::kName:
    case item::kName2:
      // A directory entry's name is read in another form than the one it is searched and changed
      // by, so the text read here need not equal the sort name.
      read = ReadTextAttribute(entry, directory ? kNameFirstFirst : kSortName, &text);
      return read != 0 ? read : WriteTextElement(descriptor.buffer, descriptor.size, text);
    case item::kAddress: return WriteAddressElement(descriptor.buffer, descriptor.size, entry, book.engine_session());
    case item::kEntityType:
      return WriteLongElement(descriptor.buffer, descriptor.size, directory ? kUserEntity : kListEntity);
    case item::kLocation: {
      // Entries of a list book have no letter to read; they answer 45, the selector that belongs
      // to 'L'.
      if (!directory) return WriteLongElement(descriptor.buffer, descriptor.size, 45);
      // The engine delivers the letter as a 16-bit word, so it is read into one and narrowed
      // afterwards.
      std::uint16_t letter = 0;
      const EngineError got = GetAttribute(entry, kLocationLetter, &letter, sizeof letter);
      if (got != err::kOk) return MapEngineStatus(got);
      return WriteLongElement(descriptor.buffer, descriptor.size, SelectorOfLetter(static_cast<char>(letter)));
    }
    default: return Status(status::kUnknownSelector);
  }
}

VimStatus SetText(EngineObject* entry, AttributeCode code, const std::string& text) {
  return MapEngineStatus(SetAttributeTranslated(entry, code, text.c_str()));
}

// Checks one descriptor completely before its engine call, so a refused value changes nothing.
// Apart from the two name selectors, everything here needs a directory entry and answers a bad
// argument for a mailing list.
VimStatus SetOne(const VimAttrDesc& descriptor, EngineObject* entry, const AddressBookHandle& book) {
  if (HighWord(descriptor.selector) != 0) return Status(status::kUnknownSelector);
  if (IsUnservedItem(descriptor.selector)) return Status(status::kNotSupported);
  const bool directory = book.is_directory();
  switch (descriptor.selector) {
    case item::kComment:
    case item::kLinkedAddress:
    case item::kPassword: {
      const std::uint32_t limit = descriptor.selector == item::kPassword ? kLongestPassword : kLongestText;
      std::optional<std::string> text = TextValue(descriptor);
      // The descriptor's size is limited as well as the text: a comment may use up to 127 bytes
      // and a password 65. A two-letter comment in a 200-byte buffer is therefore refused.
      if (!directory || descriptor.size > limit + 1 || !text || text->size() > limit) {
        return Status(status::kBadArgument);
      }
      const AttributeCode code = descriptor.selector == item::kComment         ? kComment
                                 : descriptor.selector == item::kLinkedAddress ? kLinkedAddress
                                                                               : kPassword;
      return SetText(entry, code, *text);
    }
    case item::kLocation: {
      std::optional<std::uint32_t> selector = LongValue(descriptor);
      // Only three of the six locations can be given to an existing entry; creation accepts all
      // six.
      if (!directory || !selector || (*selector != 45 && *selector != 259 && *selector != 260)) {
        return Status(status::kBadArgument);
      }
      // The lookup cannot come back empty, because the three values let through above all have
      // rows in the table. Allowing another value there needs a row for it first.
      const std::uint16_t letter = static_cast<std::uint16_t>(*LetterOfSelector(*selector));
      return MapEngineStatus(SetAttribute(entry, kSetLocation, &letter));
    }
    case item::kName:
    case item::kName2: {
      std::optional<std::string> text = TextValue(descriptor);
      if (!text || text->size() > kNameFieldSize) return Status(status::kBadArgument);
      return SetText(entry, kSortName, *text);
    }
    case item::kAddress: {
      // For a list book the value is not even parsed; it counts as missing and is refused.
      std::optional<std::string> address = directory ? AddressValue(descriptor) : std::nullopt;
      if (!address) return Status(status::kBadArgument);
      return SetText(entry, kAddress, *address);
    }
    default: return Status(status::kUnknownSelector);
  }
}

// Collects the values of an entry to be made, with defaults for those the caller leaves out:
// location 'L' and empty texts. The password is optional so that none given stays distinct from an
// empty one.
struct NewEntry {
  char letter = 'L';
  std::string name;
  std::string comment;
  std::string address;
  std::optional<std::string> password;
};

// Moves one descriptor into the collected entry without touching the engine. When a selector comes
// twice, the later value replaces the earlier; selectors 53 and 73 fill the same field.
VimStatus TakeCreateValue(const VimAttrDesc& descriptor, NewEntry* entry) {
  if (HighWord(descriptor.selector) != 0) return Status(status::kUnknownSelector);
  if (IsUnservedItem(descriptor.selector)) return Status(status::kNotSupported);
  const VimStatus bad = Status(status::kBadArgument);
  switch (descriptor.selector) {
    case item::kName:
    case item::kName2:
    case item::kComment: {
      // The size is held to 127 bytes before the text is looked at, so with its zero the text has
      // at most 126 characters.
      std::optional<std::string> text = descriptor.size <= kNameFieldSize ? TextValue(descriptor) : std::nullopt;
      if (!text || text->size() > kNameFieldSize) return bad;
      (descriptor.selector == item::kComment ? entry->comment : entry->name) = *text;
      return Status(status::kSuccess);
    }
    case item::kPassword: {
      std::optional<std::string> text = descriptor.size <= kLongestPassword + 1 ? TextValue(descriptor) : std::nullopt;
      if (!text || text->size() > kLongestPassword) return bad;
      entry->password = *text;
      return Status(status::kSuccess);
    }
    case item::kAddress: {
      std::optional<std::string> address = AddressValue(descriptor);
      if (!address) return bad;
      entry->address = *address;
      return Status(status::kSuccess);
    }
    case item::kLocation: {
      std::optional<std::uint32_t> selector = LongValue(descriptor);
      // An unreadable value and a selector without a row both end as no letter, so one test
      // refuses them together.
      std::optional<char> letter = selector ? LetterOfSelector(*selector) : std::nullopt;
      if (!letter) return bad;
      entry->letter = *letter;
      return Status(status::kSuccess);
    }
    default: return Status(status::kUnknownSelector);
  }
}

// A text of the application's character set in the engine's.
std::string ToEngine(const std::string& text) {
  // The copy gives the translation a target as long as the source, with its closing zero, and
  // leaves the caller's text unchanged.
  std::string bytes = text;
  ToEngineCharset(bytes.data(), text.c_str(), 0);
  return bytes;
}

VimStatus CreateEntry(const AddressBookHandle& book, const NewEntry& entry) {
  OwnedObject list = book.OpenList();
  if (list == nullptr) return Status(status::kOutOfMemory);
  // Looks for the name before anything is added, since an entry with the same sort name must not
  // be made twice.
  if (FindEntryTranslated(list.get(), kSortName, entry.name.c_str(), find_mode::kExact) != 0) {
    return Status(status::kNameExists);
  }
  // A mailing list is made from its name alone; a comment, address, location or password collected
  // for it is not used.
  if (!book.is_directory()) return MapEngineStatus(AddNamedEntryTranslated(list.get(), entry.name.c_str()));
  // CreateDirectoryEntry is called directly, not through a translating wrapper, so each text has
  // to be converted here first.
  const std::string name = ToEngine(entry.name);
  const std::string comment = ToEngine(entry.comment);
  const std::string address = ToEngine(entry.address);
  std::optional<std::string> password;
  if (entry.password) password = ToEngine(*entry.password);
  // A null password tells the engine that none was given, while an empty one is passed as an empty
  // text.
  const EngineError made = CreateDirectoryEntry(list.get(), name.c_str(), entry.letter, comment.c_str(),
                                                address.c_str(), password ? password->c_str() : nullptr);
  if (password) std::fill(password->begin(), password->end(), '\0');
  return MapEngineStatus(made);
}

VimStatus CreateAddressBookEntry(const AddressBookHandle& book, std::uint32_t entity_type, std::uint16_t count,
                                 const VimAttrDesc* descriptors) {
  if (entity_type == 93) return Status(status::kUnsupportedType);
  if (entity_type != kUserEntity && entity_type != kListEntity) return Status(status::kUnknownSelector);
  // Users can be made only in the directory and mailing lists only in a list book, so the two
  // sides must be both true or both false.
  if ((entity_type == kUserEntity) != book.is_directory()) return Status(status::kBadArgument);
  NewEntry entry;
  for (std::uint16_t i = 0; i < count; ++i) {
    VimStatus taken = TakeCreateValue(descriptors[i], &entry);
    if (taken != 0) return taken;
  }
  // Tested after the loop because the name may stand anywhere among the descriptors. Without one,
  // or with an empty one, nothing is created.
  if (entry.name.empty()) return Status(status::kBadArgument);
  return CreateEntry(book, entry);
}

}  // namespace

extern "C" {

VimStatus VIMGetEntryAttributes(VimHandle book, VimRef entry, const char* entry_name, uint16_t descriptor_count,
                                VimAttrDesc* descriptors) {
  return RunEntry({.handle = book}, [&](const CallContext& context) {
    AddressBookHandle* opened = AsAddressBook(context);
    if (opened == nullptr) return Status(status::kInvalidHandle);
    if (descriptors == nullptr) return Status(status::kBadArgument);
    OwnedObject list;
    VimStatus status = OpenEntryByRef(entry, entry_name, &list, *opened);
    // The loop stops at the first failure and does not start when the entry could not be opened.
    // Buffers filled before a failing descriptor keep their values.
    for (std::uint16_t i = 0; status == 0 && i < descriptor_count; ++i) {
      status = GetOne(descriptors[i], list.get(), *opened);
    }
    return status;
  });
}

VimStatus VIMSetEntryAttributes(VimHandle book, VimRef entry, const char* entry_name, uint16_t descriptor_count,
                                const VimAttrDesc* descriptors) {
  return RunEntry({.handle = book}, [&](const CallContext& context) {
    AddressBookHandle* opened = AsAddressBook(context);
    if (opened == nullptr) return Status(status::kInvalidHandle);
    if (descriptors == nullptr) return Status(status::kBadArgument);
    OwnedObject list;
    VimStatus status = OpenEntryByRef(entry, entry_name, &list, *opened);
    // Descriptors are applied one by one with no way back: if the second is refused, the change
    // made for the first is not undone here.
    for (std::uint16_t i = 0; status == 0 && i < descriptor_count; ++i) {
      status = SetOne(descriptors[i], list.get(), *opened);
    }
    return status;
  });
}

VimStatus VIMCreateAddressBookEntry(VimHandle book, uint32_t entity_type, uint16_t descriptor_count,
                                    const VimAttrDesc* descriptors) {
  return RunEntry({.handle = book}, [&](const CallContext& context) {
    AddressBookHandle* opened = AsAddressBook(context);
    if (opened == nullptr) return Status(status::kInvalidHandle);
    if (descriptors == nullptr) return Status(status::kBadArgument);
    // Unlike a change of attributes, creation reads all descriptors before it calls the engine, so
    // one bad value means no entry at all.
    return CreateAddressBookEntry(*opened, entity_type, descriptor_count, descriptors);
  });
}

VimStatus VIMRemoveAddressBookEntry(VimHandle book, VimRef entry, const char* entry_name) {
  return RunEntry({.handle = book}, [&](const CallContext& context) {
    AddressBookHandle* opened = AsAddressBook(context);
    if (opened == nullptr) return Status(status::kInvalidHandle);
    OwnedObject list;
    VimStatus status = OpenEntryByRef(entry, entry_name, &list, *opened);
    if (status != 0) return status;
    // Each engine error is reduced to the general failure status here; the engine's own code is
    // not passed on.
    return Status(DeleteEntry(list.get()) == err::kOk ? status::kSuccess : status::kFailure);
  });
}

}  // extern "C"

}  // namespace po::vim
