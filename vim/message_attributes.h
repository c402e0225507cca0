#pragma once
// The engine attribute codes through which the VIM layer composes a
// message.

#include "engine/base/attribute_code.h"

namespace po::vim::message_attr {

inline constexpr AttributeCode kSubject = 0x10000020;
inline constexpr AttributeCode kAuthor = 0x10000002;
// The flags word; bit 0 marks a draft to be saved when its handle closes.
inline constexpr AttributeCode kFlags = 0x0800001C;
inline constexpr AttributeCode kPriority = 0x20400000;
inline constexpr AttributeCode kReceiptWanted = 0x20004000;
inline constexpr AttributeCode kLogCopy = 0x20400001;
// The post office the author writes from, behind the author's name.
inline constexpr AttributeCode kPostOfficeMarker = MakeAttribute(0, 0x8000);
// The title of a list entry (and an entry's name in the directory).
inline constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);

inline constexpr std::uint16_t kSavedDraftFlag = 0x1;
// Subjects keep at most this many characters.
inline constexpr std::size_t kLongestSubject = 60;

}  // namespace po::vim::message_attr
