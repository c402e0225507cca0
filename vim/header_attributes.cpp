// A draft's VIM header attributes, written as the engine's message
// attributes. Every value is read from the caller's memory only within the
// size the caller gave, into a copy of the layer's own: the caller's value
// is never written, also where a text is cut.

#include <array>
#include <cstring>
#include <string>

#include "vim/bounded_text.h"
#include "vim/draft_message.h"
#include "vim/engine_wrappers.h"
#include "vim/message_attributes.h"
#include "vim/name_at_post_office.h"
#include "vim/vim_date.h"

namespace po::vim {
namespace {

namespace selector {
inline constexpr std::uint32_t kDate = 19;
inline constexpr std::uint32_t kSavedDraft = 23;
inline constexpr std::uint32_t kAuthor = 34;
inline constexpr std::uint32_t kPriority = 71;
inline constexpr std::uint32_t kReceipt = 79;
inline constexpr std::uint32_t kLogCopy = 81;
inline constexpr std::uint32_t kSubject = 91;
}  // namespace selector

// Attributes of the VIM standard that this system does not keep.
constexpr std::array<std::uint32_t, 12> kRefused = {15, 21, 24, 25, 27, 40, 42, 59, 60, 78, 82, 84};

// The bytes of a VIM date record: three 32-bit values.
constexpr std::uint16_t kDateRecordSize = 12;
constexpr std::uint16_t kWordSize = 2;
// Names and post offices of authors keep at most this many characters.
constexpr std::size_t kLongestAuthorPart = 126;

// VIM priorities 0 low, 1 normal, 2 high as the engine's 1, 0, 2.
constexpr std::array<std::uint16_t, 3> kEnginePriority = {1, 0, 2};

VimStatus Bad() { return MakeVimStatus(status::kBadArgument); }

std::uint16_t WordOf(const void* value) {
  std::uint16_t word;
  std::memcpy(&word, value, sizeof word);
  return word;
}

bool IsRefused(std::uint32_t number) {
  for (std::uint32_t refused : kRefused) {
    if (refused == number) return true;
  }
  return false;
}

bool IsAddressKind(std::int32_t kind) { return kind == 11 || kind == 55; }

}  // namespace

VimStatus DraftMessage::SetHeaderAttribute(std::uint32_t number, const void* value, std::uint16_t size) {
  if (message() == nullptr) return MakeVimStatus(status::kOutOfMemory);
  switch (number) {
    case selector::kDate: return SetDate(value, size);
    case selector::kSavedDraft: return SetSavedDraftFlag(value, size);
    case selector::kAuthor: return SetAuthor(value, size);
    case selector::kPriority: return SetPriority(value, size);
    case selector::kReceipt: return SetWord(message_attr::kReceiptWanted, value, size);
    case selector::kLogCopy: return SetWord(message_attr::kLogCopy, value, size);
    case selector::kSubject: return SetSubject(value, size);
    default: break;
  }
  // A number with a high word matches nothing (12).
  return MakeVimStatus(IsRefused(number) ? status::kNotSupported : status::kUnknownSelector);
}

VimStatus DraftMessage::SetDate(const void* value, std::uint16_t size) {
  if (!session()->post_office_flag()) return MakeVimStatus(status::kNotSupported);
  if (size < kDateRecordSize) return Bad();
  VimDate date;
  std::memcpy(&date.tag, value, sizeof date.tag);
  std::memcpy(&date.date, static_cast<const char*>(value) + 4, sizeof date.date);
  std::memcpy(&date.time, static_cast<const char*>(value) + 8, sizeof date.time);
  return MapEngineStatus(WriteMessageDate(message(), date));
}

VimStatus DraftMessage::SetSavedDraftFlag(const void* value, std::uint16_t size) {
  if (size == 0) return Bad();
  // Any non-zero byte of the value (its first two at most) sets the flag.
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  const bool set = bytes[0] != 0 || (size >= kWordSize && bytes[1] != 0);
  std::uint16_t flags = 0;
  if (GetAttribute(message(), message_attr::kFlags, &flags, sizeof flags) != err::kOk) flags = 0;
  flags = set ? (flags | message_attr::kSavedDraftFlag) : (flags & ~message_attr::kSavedDraftFlag);
  return MapEngineStatus(SetAttribute(message(), message_attr::kFlags, &flags));
}

VimStatus DraftMessage::SetAuthor(const void* value, std::uint16_t size) {
  if (!session()->post_office_flag()) return MakeVimStatus(status::kNotSupported);
  if (size < sizeof(VimNameRecord)) return Bad();
  VimNameRecord record;
  std::memcpy(&record, value, sizeof record);
  if (!EndsWithin(record.name.address, sizeof record.name.address) ||
      !EndsWithin(record.address, sizeof record.address)) {
    return Bad();
  }
  std::string name;
  std::string post_office;
  if (record.address[0] != 0 && IsAddressKind(record.address_kind)) {
    const char* at = SplitNameAtPostOffice(engine_session(), record.address, &name);
    if (at != nullptr) post_office = at;
  } else {
    name = record.name.address;
  }
  if (name.empty()) return Bad();
  if (name.size() > kLongestAuthorPart || post_office.size() > kLongestAuthorPart) {
    return MakeVimStatus(status::kBadArgument, err::kTooLong);
  }
  return WriteAuthor(name.c_str(), post_office.c_str());
}

VimStatus DraftMessage::SetPriority(const void* value, std::uint16_t size) {
  if (size < kWordSize) return Bad();
  const std::uint16_t priority = WordOf(value);
  if (priority >= kEnginePriority.size()) return Bad();
  return MapEngineStatus(SetAttribute(message(), message_attr::kPriority, &kEnginePriority[priority]));
}

VimStatus DraftMessage::SetWord(AttributeCode code, const void* value, std::uint16_t size) {
  if (size < kWordSize) return Bad();
  const std::uint16_t word = WordOf(value);
  return MapEngineStatus(SetAttribute(message(), code, &word));
}

VimStatus DraftMessage::SetSubject(const void* value, std::uint16_t size) {
  const char* text = static_cast<const char*>(value);
  if (!EndsWithin(text, size)) return Bad();
  std::array<char, message_attr::kLongestSubject + 1> subject{};
  std::memcpy(subject.data(), text, strnlen(text, message_attr::kLongestSubject));
  return MapEngineStatus(SetAttributeTranslated(message(), message_attr::kSubject, subject.data()));
}

}  // namespace po::vim
