// A draft's recipients: the entity the application names is found in the
// directory, the mailing lists, the bulletin boards or the folders, and
// the entry found is added to the message's recipient address list.

#include <cstring>

#include "vim/draft_message.h"
#include "vim/engine_wrappers.h"
#include "vim/message_attributes.h"
#include "vim/name_at_post_office.h"

namespace po::vim {
namespace {

namespace entity {
inline constexpr std::uint32_t kUser = 26;
inline constexpr std::uint32_t kList = 38;
inline constexpr std::uint32_t kAny = 101;
inline constexpr std::uint32_t kFolder = 256;
inline constexpr std::uint32_t kBoard = 276;
}  // namespace entity

constexpr std::uint32_t kToClass = 97;

// Ties a VIM recipient class to the address kind that is handed to the engine's add. Class 10, for
// example, is added with kind 0x800.
struct ClassKind {
  std::uint32_t recipient_class;
  std::uint32_t address_kind;
  bool post_office_only;
};
// Classes 263 to 265 are copies that reach no mailbox.
constexpr ClassKind kClassKinds[] = {
    {97, 0x8, false},      {10, 0x800, false},   {9, 0x20000, false},
    {263, 0x10, true},     {264, 0x1000, true},  {265, 0x40000, true},
};

VimStatus Status(std::uint16_t code) { return MakeVimStatus(code); }

// The list type a book name narrows the search to; 0 for a name that is
// no book.
ObjectType BookOfName(const char* book) {
  // Upper and lower case are equal for ASCII letters, so "directory" names the same book as
  // "Directory".
  if (EqualIgnoringAsciiCase(book, "Directory")) return object_type::kDirectory;
  if (EqualIgnoringAsciiCase(book, "Public Mailing Lists")) return object_type::kPublicLists;
  if (EqualIgnoringAsciiCase(book, "Private Mailing Lists")) return object_type::kPrivateLists;
  return 0;
}

}  // namespace

VimStatus DraftMessage::AddRecipient(std::uint32_t recipient_class, std::uint32_t entity_type, const char* name,
                                     const char* post_office, const char* book) {
  // Asking for the list here also opens it, so the adds further down reuse it, and nothing is
  // searched when there is no list to add to.
  if (message() == nullptr || Recipients() == nullptr) return Status(status::kOutOfMemory);
  if (name == nullptr) return Status(status::kBadArgument);
  // Folders and boards leave before the class table and the book checks, so `post_office` and
  // `book` have no effect on them.
  if (entity_type == entity::kFolder || entity_type == entity::kBoard) {
    if (recipient_class != kToClass) return Status(status::kBadArgument);
    return AddFolderOrBoard(entity_type == entity::kFolder ? object_type::kFolders : object_type::kBulletinBoards,
                            name);
  }
  const ClassKind* kind = nullptr;
  for (const ClassKind& k : kClassKinds) {
    if (k.recipient_class == recipient_class) kind = &k;
  }
  if (kind == nullptr) return Status(status::kUnknownSelector);
  // Class 263 on an ordinary session ends here as not supported, whereas a class outside the table
  // was already answered as unknown.
  if (kind->post_office_only && !session()->post_office_flag()) return Status(status::kNotSupported);

  if (entity_type != entity::kUser && entity_type != entity::kList && entity_type != entity::kAny) {
    return Status(status::kBadArgument);
  }
  const ObjectType book_type = book != nullptr ? BookOfName(book) : 0;
  // The pointer is tested, not the type, because 0 stands both for no book given and for a name
  // that is no book.
  if (book != nullptr) {
    if (book_type == 0) return Status(status::kBadArgument);
    const bool list_book = book_type != object_type::kDirectory;
    // The book has to suit the entity type: a mailing list cannot come from "Directory", nor a
    // user from a list book. Type 101 goes with each of the three.
    if ((entity_type == entity::kList && !list_book) || (entity_type == entity::kUser && list_book)) {
      return Status(status::kBadArgument);
    }
  }
  if (post_office != nullptr) {
    // The name is reached through the post office's directory entry.
    OwnedObject directory(OpenObject(engine_session(), nullptr, object_type::kDirectory));
    if (directory == nullptr) return Status(status::kOutOfMemory);
    // The find's number is used only as a yes or no. The directory object itself goes to the add,
    // standing on the entry found, and `name` travels beside it.
    if (FindEntryTranslated(directory.get(), message_attr::kTitle, post_office, find_mode::kExact) == 0) {
      return Status(status::kNameNotFound);
    }
    return MapEngineStatus(AddFromObjectTranslated(Recipients(), directory.get(), kind->address_kind, name));
  }
  return AddFromLists(entity_type, name, kind->address_kind, book_type);
}

// Opens a list of its own for the search and gives it up on return, so one search leaves no
// position behind for the next. Only the recipient list is shared between calls.
VimStatus DraftMessage::AddFoundIn(ObjectType type, const char* name, std::uint32_t address_kind, bool with_name) {
  OwnedObject list(OpenObject(engine_session(), nullptr, type));
  if (list == nullptr) return Status(status::kOutOfMemory);
  if (FindEntryTranslated(list.get(), message_attr::kTitle, name, find_mode::kExact) == 0) {
    return Status(status::kNameNotFound);
  }
  return MapEngineStatus(
      AddFromObjectTranslated(Recipients(), list.get(), address_kind, with_name ? name : nullptr));
}

VimStatus DraftMessage::AddFolderOrBoard(ObjectType list_type, const char* name) {
  // Folders and boards are added with address kind 0 and without the name, so the entry found has
  // to say everything.
  return AddFoundIn(list_type, name, 0, false);
}

// Tries the lists in a fixed order and stops at the first answer other than "not found". A user is
// looked for in the directory alone; a mailing list in the public lists, then the private ones;
// type 101 without a book in the directory, public lists, private lists, boards and folders, in
// that order.
VimStatus DraftMessage::AddFromLists(std::uint32_t entity_type, const char* name, std::uint32_t address_kind,
                                     ObjectType book) {
  const auto searched = [&](ObjectType type) { return AddFoundIn(type, name, address_kind, true); };
  // Only this status lets the search go on. A list that cannot be opened or an add that fails ends
  // it, so a real error is not hidden by a later miss.
  const auto missed = [](VimStatus s) { return s == Status(status::kNameNotFound); };
  const bool list_book = book == object_type::kPublicLists || book == object_type::kPrivateLists;

  if (entity_type != entity::kList && !list_book) {
    const VimStatus found = searched(object_type::kDirectory);
    if (!missed(found) || entity_type == entity::kUser) return found;
  }
  if (book != object_type::kPrivateLists) {
    const VimStatus found = searched(object_type::kPublicLists);
    if (!missed(found) || book == object_type::kPublicLists) return found;
  }
  const VimStatus found = searched(object_type::kPrivateLists);
  if (!missed(found) || entity_type != entity::kAny || book != 0) return found;
  // Any entity without a book: a bulletin board, else a folder.
  const VimStatus board = AddFolderOrBoard(object_type::kBulletinBoards, name);
  if (!missed(board)) return board;
  // The last place searched gives the final answer, so a name found nowhere comes back as 15.
  return AddFolderOrBoard(object_type::kFolders, name);
}

}  // namespace po::vim
