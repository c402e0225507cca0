#pragma once
// The list of one folder's messages that a run archives: the container
// itself first, then its messages with their link DBPs in the user's
// mailbox file.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archiver/files/db_file_object.h"

namespace po::archiver {

struct ArchiverState;

// The container and at most this many messages per archive file.
inline constexpr std::size_t kMostMessagesPerArchive = 1600;

// Container kinds.
inline constexpr int kInboxContainer = 1;
inline constexpr int kFolderContainer = 3;

namespace selection_flag {
// Of a container entry: bit 0 always, bit 1 for a folder.
inline constexpr std::uint8_t kContainer = 0x01;
inline constexpr std::uint8_t kFolder = 0x02;
// Of a message entry.
inline constexpr std::uint8_t kUnread = 0x02;
inline constexpr std::uint8_t kSelected = 0x20;
}  // namespace selection_flag

// TitledRecord fields of a container.
inline constexpr Dbp kContainerCount = 16;
inline constexpr Dbp kContainerFirstLink = 18;
inline constexpr Dbp kContainerUnread = 22;
inline constexpr Dbp kContainerFlags = 28;
inline constexpr std::uint16_t kContainerHasMainTotals = 0x0004;
// The mailbox file's main record keeps 32-bit totals of every folder with
// that flag.
inline constexpr Dbp kMainMessageTotal = 36;
inline constexpr Dbp kMainUnreadTotal = 40;

// MessageLink fields and flags.
inline constexpr std::uint32_t kMessageLinkBytes = 18;
inline constexpr Dbp kLinkSlot = 4;
inline constexpr Dbp kLinkFlags = 8;
inline constexpr Dbp kLinkSequence = 10;
inline constexpr Dbp kLinkBack = 14;
namespace link_flag {
inline constexpr std::uint16_t kRead = 0x0001;
inline constexpr std::uint16_t kReceiptWanted = 0x0002;
inline constexpr std::uint16_t kDeleted = 0x8000;
}  // namespace link_flag

struct SelectionEntry {
  std::uint16_t number = 0;  // 0 for the container, else the position in its chain (from 1)
  Dbp dbp = 0;               // the container's TitledRecord, or the message's link
  std::uint8_t flags = 0;
};

struct SelectionList {
  std::vector<SelectionEntry> entries;
};

// Appends the container and its messages, following the chain of links
// to its end (the chain, not the stored count, says how many there are; a
// looping chain ends the program). At most 1600 messages are taken in all,
// with resource text 760 when there are more. The inbox's messages go in
// the reverse order of its chain. Returns the number taken.
std::size_t BuildSelection(ArchiverState& state, int kind, Dbp container, SelectionList& list);

struct ContainerRef {
  int kind = kInboxContainer;
  Dbp dbp = 0;
};
// The entry read as a container: kind 3 when flag bit 1 is set, else 1.
ContainerRef GetSelectionEntry(const SelectionList& list, std::size_t index);

}  // namespace po::archiver
