/*
 * Maps book names and numbers to engine list types, opens the matching list, and moves single
 * values between its current entry and memory the caller supplies. The writers take an element's
 * address and size, check the size before they touch the memory and answer with a status, so an
 * enumeration can fill one element after another. The functions that take an entry read whatever
 * record the list is positioned on, so positioning has to come first.
 */
#include "vim/address_book.h"

#include <array>
#include <cstring>

#include "engine/base/text_helpers.h"
#include "vim/engine_wrappers.h"
#include "vim/message_reference.h"
#include "vim/name_at_post_office.h"

namespace po::vim {
namespace {

struct BookKeyword {
  std::string_view keyword;
  ObjectType type;
};

// Tried in this order; the first keyword the name begins with decides.
constexpr std::array<BookKeyword, 5> kKeywords{{
    {"VIM_PUBLIC", object_type::kPublicLists},
    {"VIM_PRIVATE", object_type::kPrivateLists},
    {"Directory", object_type::kDirectory},
    {"Public Mailing Lists", object_type::kPublicLists},
    {"Private Mailing Lists", object_type::kPrivateLists},
}};

// Runs parallel to kBookTypes: index b - 1 holds book b in both arrays, so a book moved or added
// in one must be matched in the other.
constexpr std::array<const char*, kBookCount> kBookNames{"Directory", "Public Mailing Lists",
                                                         "Private Mailing Lists"};
constexpr std::array<ObjectType, kBookCount> kBookTypes{object_type::kDirectory, object_type::kPublicLists,
                                                        object_type::kPrivateLists};

// The most an address text takes: 1024 bytes with its zero.
constexpr std::uint32_t kAddressTextSize = 1024;

bool BeginsWithIgnoringCase(std::string_view text, std::string_view keyword) {
  if (text.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (AsciiUpper(text[i]) != AsciiUpper(keyword[i])) return false;
  }
  return true;
}

}  // namespace

OwnedObject AddressBookHandle::OpenList() const {
  return OwnedObject(OpenObject(engine_session(), nullptr, book_type_));
}

ObjectType BookTypeOfName(std::string_view name) {
  if (name.empty()) return object_type::kDirectory;
  for (const BookKeyword& k : kKeywords) {
    // A prefix is enough: "Directory of staff" gives the directory, while "Dir" is shorter than
    // the keyword and ends at 0.
    if (BeginsWithIgnoringCase(name, k.keyword)) return k.type;
  }
  return 0;
}

// Books count from 1, so the range test comes before the index: 3 reads element 2, while 0 and 4
// give null.
const char* BookName(std::uint32_t book) { return book >= 1 && book <= kBookCount ? kBookNames[book - 1] : nullptr; }

ObjectType BookTypeOf(std::uint32_t book) { return book >= 1 && book <= kBookCount ? kBookTypes[book - 1] : 0; }

const char* AddressTypeName(ObjectType book_type) {
  for (std::uint32_t i = 0; i < kBookCount; ++i) {
    if (kBookTypes[i] == book_type) return kBookNames[i];
  }
  return nullptr;
}

void* ElementOf(const VimAttrDesc& descriptor, std::uint32_t n) {
  return static_cast<std::uint8_t*>(descriptor.buffer) + static_cast<std::size_t>(n) * descriptor.size;
}

VimStatus WriteTextElement(void* element, std::uint32_t size, std::string_view text) {
  // The zero needs a byte of its own: the 9 characters of "Directory" fit an element of 10 bytes
  // but not one of 9.
  if (text.size() + 1 > size) return MakeVimStatus(status::kBufferTooSmall);
  std::memcpy(element, text.data(), text.size());
  static_cast<char*>(element)[text.size()] = 0;
  return MakeVimStatus(status::kSuccess);
}

VimStatus WriteLongElement(void* element, std::uint32_t size, std::uint32_t value) {
  if (size < sizeof value) return MakeVimStatus(status::kBufferTooSmall);
  // Copied as bytes because the application's element need not be aligned for a 32-bit number.
  std::memcpy(element, &value, sizeof value);
  return MakeVimStatus(status::kSuccess);
}

VimStatus WriteReferenceElement(void* element, std::uint32_t size, std::uint32_t id) {
  const VimRef reference{id, 0};
  if (size < sizeof reference) return MakeVimStatus(status::kBufferTooSmall);
  std::memcpy(element, &reference, sizeof reference);
  return MakeVimStatus(status::kSuccess);
}

VimStatus WriteAddressElement(void* element, std::uint32_t size, EngineObject* entry, Session* session) {
  const std::uint32_t kind = kAddressKind;
  // Equality is refused too: 4 bytes would hold the kind but not even the zero of an empty text,
  // which needs a fifth.
  if (size <= sizeof kind) return MakeVimStatus(status::kBufferTooSmall);
  char* text = static_cast<char*>(element) + sizeof kind;
  const std::uint32_t room = std::min(size - static_cast<std::uint32_t>(sizeof kind), kAddressTextSize);
  // The kind goes in before the text is formatted, so it stays in the element even when
  // FormatNameAtPostOffice fails.
  std::memcpy(element, &kind, sizeof kind);
  if (GetObjectType(entry) != object_type::kDirectory) {
    text[0] = 0;
    return MakeVimStatus(status::kSuccess);
  }
  return FormatNameAtPostOffice(text, room, entry, session);
}

VimStatus ReadTextAttribute(EngineObject* entry, AttributeCode code, std::string* text) {
  std::array<char, kAddressTextSize> buffer{};
  const EngineError read = GetAttributeTranslated(entry, code, buffer.data(), buffer.size());
  if (read != err::kOk) return MapEngineStatus(read);
  // Forces an end inside the buffer, so that assign cannot run past it. A failed read has returned
  // by now and left *text as it was.
  buffer.back() = 0;
  text->assign(buffer.data());
  return MakeVimStatus(status::kSuccess);
}

}  // namespace po::vim

namespace po::vim {

VimStatus OpenEntryByRef(const VimRef& reference, const char* name, OwnedObject* list,
                         const AddressBookHandle& book) {
  constexpr AttributeCode kSortName = MakeAttribute(kAttrText, 3);
  // A local owner holds the list until it is positioned, so the early returns below release it and
  // leave the caller's *list alone.
  OwnedObject opened = book.OpenList();
  if (opened == nullptr) return MakeVimStatus(status::kOutOfMemory);
  // A nonzero id wins over the name, which is then not looked at and may be null.
  if (reference.id != 0) {
    if (PositionOnId(opened.get(), reference.id) == 0) return MakeVimStatus(status::kFailure);
  } else {
    if (name == nullptr) return MakeVimStatus(status::kArgumentsMissing);
    if (FindEntryTranslated(opened.get(), kSortName, name, find_mode::kExact) == 0) {
      return MakeVimStatus(status::kFailure);
    }
  }
  *list = std::move(opened);
  return MakeVimStatus(status::kSuccess);
}

}  // namespace po::vim
