#pragma once
// The address books of a VIM session: the post office directory, the
// public mailing lists and the user's private mailing lists, each one
// engine list. A book handle holds no engine object between calls: each
// call opens the list it needs and closes it again before it returns.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "vim/vim.h"
#include "vim/vim_object.h"
#include "vim/vim_session.h"
#include "vim/vim_status.h"

namespace po::vim {

class AddressBookHandle final : public VimObject {
 public:
  AddressBookHandle(VimSession* session, ObjectType book_type) : session_(session), book_type_(book_type) {}

  VimSession* OwningSession() const override { return session_; }
  int Kind() const override { return handle_kind::kAddressBook; }

  Session* engine_session() const { return session_->engine_session(); }
  ObjectType book_type() const { return book_type_; }
  bool is_directory() const { return book_type_ == object_type::kDirectory; }
  // The record id of the last entry an enumeration delivered; 0 when
  // opened.
  std::uint32_t cached_position() const { return cached_position_; }
  void set_cached_position(std::uint32_t id) { cached_position_ = id; }

  // The book's engine list, opened afresh under the session; null when it
  // cannot be.
  OwnedObject OpenList() const;

 private:
  VimSession* session_;
  ObjectType book_type_;
  std::uint32_t cached_position_ = 0;
};

// The book type a book name opens (128, 137 or 136), or 0 for a name that
// begins with none of the keywords. Keywords compare over their own length,
// ignoring ASCII case; the empty name is the directory.
ObjectType BookTypeOfName(std::string_view name);

// The books as a session lists them: 1 "Directory", 2 "Public Mailing
// Lists", 3 "Private Mailing Lists".
inline constexpr std::uint32_t kBookCount = 3;
const char* BookName(std::uint32_t book);
ObjectType BookTypeOf(std::uint32_t book);
// The name of the book of a type, the address type of its entries; null
// for another type.
const char* AddressTypeName(ObjectType book_type);

// Entity types of address-book entries.
inline constexpr std::uint32_t kUserEntity = 26;
inline constexpr std::uint32_t kListEntity = 38;
inline constexpr std::uint32_t kAddressKind = 11;

// Where element n of a descriptor lies: its buffer + n * size.
void* ElementOf(const VimAttrDesc& descriptor, std::uint32_t n);
// Writes a text and its zero into an element of `size` bytes; 6 when they
// do not fit.
VimStatus WriteTextElement(void* element, std::uint32_t size, std::string_view text);
// Writes a 32-bit number; 6 when `size` is below 4.
VimStatus WriteLongElement(void* element, std::uint32_t size, std::uint32_t value);
// Writes an 8-byte reference {id, 0}; 6 when `size` is below 8.
VimStatus WriteReferenceElement(void* element, std::uint32_t size, std::uint32_t id);
// Writes 32-bit kind 11 and the entry's name " at " post office in up to
// 1024 bytes (directory), or the empty text (other lists); 6 when the
// element or the text does not fit.
VimStatus WriteAddressElement(void* element, std::uint32_t size, EngineObject* entry, Session* session);

// A text attribute of the current entry (translated), cut to 1023 bytes;
// the mapped engine status when it cannot be read.
VimStatus ReadTextAttribute(EngineObject* entry, AttributeCode code, std::string* text);

inline constexpr std::uint32_t HighWord(std::uint32_t value) { return value >> 16; }

}  // namespace po::vim

namespace po::vim {

// Opens the book's list and positions it on an entry: by the reference's
// record id when it is not 0 (1 when that is not an entry of the book),
// else by its exact name (3 for no name, 1 when there is no such entry);
// 8 when the list cannot be opened. `list` is set only with status 0.
VimStatus OpenEntryByRef(const VimRef& reference, const char* name, OwnedObject* list,
                         const AddressBookHandle& book);

}  // namespace po::vim

namespace po::vim {
class CallContext;
// The context's handle as an address book, or null.
AddressBookHandle* AsAddressBook(const CallContext& context);
}  // namespace po::vim
