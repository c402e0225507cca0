#pragma once
// The engine attribute codes through which the VIM layer reads stored
// messages, their folders, items and addresses.

#include <cstdint>

#include "engine/base/attribute_code.h"

namespace po::vim::stored {

// Messages (message lists, attached-message lists, message files).
inline constexpr AttributeCode kReadMark = 0x2000000D;  // the link's flags; bit 0 read
inline constexpr AttributeCode kAuthor = 0x10000002;
inline constexpr AttributeCode kSubject = 0x10000020;
inline constexpr AttributeCode kSubjectLength = 0x20000006;
inline constexpr AttributeCode kPriority = 0x20400000;
inline constexpr AttributeCode kReceiptWanted = 0x20004000;
inline constexpr AttributeCode kIsReceipt = 0x20200000;
inline constexpr AttributeCode kRecordLength = 0x40000010;
// Lists of titled entries (folders, items) and address lists: the current
// entry's title or name, and its length.
inline constexpr AttributeCode kTitle = 0x10000003;
inline constexpr AttributeCode kTitleLength = 0x20000002;
// Address lists: the current address's kind (a field code) and the length
// of its route.
inline constexpr AttributeCode kAddressKind = 0x40000006;
inline constexpr AttributeCode kRouteLength = 0x20000003;
// The inbox's count of unread messages.
inline constexpr AttributeCode kUnreadCount = 0x2000000C;
// A directory entry's linked address.
inline constexpr AttributeCode kLinkedAddress = 0x10000006;
// Items.
inline constexpr AttributeCode kItemType = 0x20000007;
inline constexpr AttributeCode kItemSize = 0x40000011;
inline constexpr AttributeCode kStreamSize = 0x4000001F;

// Engine item types.
inline constexpr std::uint16_t kTextItem = 1;
inline constexpr std::uint16_t kImageItem = 2;
inline constexpr std::uint16_t kFileItem = 3;
inline constexpr std::uint16_t kFaxItem = 4;

// Content codes of item streams.
inline constexpr std::int32_t kTextAttributeRuns = 1;
inline constexpr std::int32_t kTextBody = 2;
inline constexpr std::int32_t kFileContent = 8;
inline constexpr std::int32_t kFaxContent = 0x10;
inline constexpr std::int32_t kMacintoshInfo = 0x18;
inline constexpr int kStreamRead = 1;

}  // namespace po::vim::stored
