/*
 * Takes addresses of the form name, " at ", post office apart and builds them from an engine
 * entry. The session's own post office name serves both directions: the splitter compares against
 * it to recognise a local address, and the formatter puts it in where the entry names no post
 * office.
 */
#include "vim/name_at_post_office.h"

#include <array>
#include <cstring>
#include <string_view>

#include "engine/base/text_helpers.h"
#include "vim/engine_wrappers.h"

namespace po::vim {
namespace {

constexpr std::string_view kAt = " at ";
constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kAddress = MakeAttribute(kAttrText, 5);
constexpr AttributeCode kNameFirstFirst = MakeAttribute(kAttrText, 38);
constexpr AttributeCode kRoute = MakeAttribute(0, 0x8000);
// The own name is taken at most 127 characters long.
constexpr std::size_t kOwnNameSize = 128;
// Room for an address or a route read from the engine.
constexpr std::size_t kPostOfficeSize = 1024;

// A result of zero or less gives an empty name. The last byte is forced to zero so that the
// conversion to a string ends inside the array.
std::string OwnPostOfficeName(Session* session) {
  std::array<char, kOwnNameSize> own{};
  if (GetPostOfficeNameTranslated(session, own.data(), own.size()) <= 0) return {};
  own.back() = 0;
  return own.data();
}

// Appends `text` to the text of `length` bytes in `buffer`; false when it
// and the zero do not fit.
bool Append(char* buffer, std::size_t size, std::size_t* length, std::string_view text) {
  // The 1 is for the zero: with size 10 and length 4, five characters just fit, and six are
  // refused with the buffer unchanged.
  if (*length + text.size() + 1 > size) return false;
  std::memcpy(buffer + *length, text.data(), text.size());
  *length += text.size();
  buffer[*length] = 0;
  return true;
}

}  // namespace

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

const char* SplitNameAtPostOffice(Session* session, const char* text, std::string* name) {
  name->clear();
  std::string_view whole(text);
  std::size_t at = whole.find(kAt);
  if (at == std::string_view::npos) return nullptr;
  // "A at B at C" gives the name "A" and the post office "B at C". The name is set before the
  // comparison below, so a local address still delivers it along with null.
  name->assign(whole.substr(0, at));
  const char* post_office = text + at + kAt.size();
  if (EqualIgnoringAsciiCase(post_office, OwnPostOfficeName(session))) return nullptr;
  return post_office;
}

VimStatus FormatNameAtPostOffice(char* buffer, std::size_t size, EngineObject* entry, Session* session) {
  if (buffer == nullptr || size == 0) return MakeVimStatus(status::kBufferTooSmall);
  const bool directory = GetObjectType(entry) == object_type::kDirectory;
  EngineError read = GetAttributeTranslated(entry, directory ? kNameFirstFirst : kTitle, buffer, size);
  if (read != err::kOk) return MapEngineStatus(read);
  std::size_t length = strnlen(buffer, size);
  // No zero inside the buffer leaves no end to append at.
  if (length == size) return MakeVimStatus(status::kBufferTooSmall);

  std::array<char, kPostOfficeSize> post_office{};
  read = GetAttributeTranslated(entry, directory ? kAddress : kRoute, post_office.data(), post_office.size());
  post_office.back() = 0;
  // Unlike a failed name, a failed post office read is no error: it counts as empty.
  std::string text = read == err::kOk ? post_office.data() : "";
  if (text.empty()) text = OwnPostOfficeName(session);
  if (!Append(buffer, size, &length, kAt) || !Append(buffer, size, &length, text)) {
    return MakeVimStatus(status::kBufferTooSmall);
  }
  return MakeVimStatus(status::kSuccess);
}

}  // namespace po::vim
