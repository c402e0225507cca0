#pragma once
// Names of the post office directory: the display form of an entry's name
// and the look-up of a name through the hashed name index. A stored name is
// last name, zero byte, first name, zero byte (or one part and its zero);
// the index keys it in the first-last form, "first last".

#include <cstdint>
#include <string>
#include <string_view>

#include "archiver/files/db_file_object.h"

namespace po::archiver {

// DirectoryEntry fields.
inline constexpr std::uint32_t kEntryBytes = 38;
inline constexpr Dbp kEntryNameLength = 4;
inline constexpr Dbp kEntryName = 6;
inline constexpr Dbp kEntryUserNumber = 10;
inline constexpr Dbp kEntryDate = 14;
inline constexpr Dbp kEntryTime = 18;
inline constexpr Dbp kEntryFlags = 28;
inline constexpr Dbp kEntryLocation = 30;
// LocationRecord: the user number of the entry it links to.
inline constexpr Dbp kLocationLinkedNumber = 6;

namespace entry_flag {
inline constexpr std::uint16_t kRemote = 0x0001;
inline constexpr std::uint16_t kPostOffice = 0x0002;
inline constexpr std::uint16_t kThroughHub = 0x0008;
inline constexpr std::uint16_t kAlias = 0x0040;
inline constexpr std::uint16_t kNoMailbox = 0x8000;
}  // namespace entry_flag

// The stored name of an entry, `length` bytes as the entry counts them
// (zero bytes included); empty when the stored length is 0 or more than an
// item can hold.
std::string ReadStoredName(DbFileObject& dirvault, Dbp entry);

// The first-last form of a stored name: "first last", or the one part.
std::string FirstLastForm(std::string_view stored);

// The entry's name as it is shown: first name, a blank, last name (the
// last name alone without a first name).
std::string FormatDirectoryName(DbFileObject& dirvault, Dbp entry);

// True when the typed name and the stored name are the same name over
// `length` bytes, ignoring case, either form on either side.
bool MatchName(std::string_view typed, std::string_view stored, std::size_t length);

// The DBP of the directory entry of `name` (key form "first last", or the
// stored form with its zero byte; `length` counts its terminating zero),
// or 0. A bucket count of 0 finds nothing.
Dbp FindDirectoryEntryByName(DbFileObject& dirvault, std::string_view name, std::size_t length);

}  // namespace po::archiver
