#pragma once
// The kind word of an engine object: one bit per family; values that are
// not single bits mark a variant of a family.

#include <cstdint>

namespace po {

using ObjectKind = std::uint32_t;

namespace kind {
inline constexpr ObjectKind kBase = 1;            // also message queues
inline constexpr ObjectKind kDirectory = 2;       // also use counts, record-field lists
inline constexpr ObjectKind kMessages = 4;        // also message reference queues
inline constexpr ObjectKind kAddressList = 0x10;
inline constexpr ObjectKind kItems = 0x20;
inline constexpr ObjectKind kContentStreams = 0x40;
inline constexpr ObjectKind kFolders = 0x80;
inline constexpr ObjectKind kInbox = 0x100;
inline constexpr ObjectKind kBulletinBoards = 0x200;
inline constexpr ObjectKind kPrivateLists = 0x400;
inline constexpr ObjectKind kPublicLists = 0x800;
inline constexpr ObjectKind kParticipants = 0x1000;
inline constexpr ObjectKind kBoardMessages = 0x2000;
inline constexpr ObjectKind kRoutes = 0x4000;
inline constexpr ObjectKind kAttachedMessages = 0x8000;
inline constexpr ObjectKind kReceipts = 0x40004;
inline constexpr ObjectKind kArchive = 0x80004;
inline constexpr ObjectKind kSecurity = 20000;
}  // namespace kind

}  // namespace po
