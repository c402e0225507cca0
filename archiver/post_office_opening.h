#pragma once
// Finding and opening the post office: its directory from the last plain
// word, the "D*" option or the default, with the fall-backs and prompts
// when it does not serve; the shut-down flag; DIRVAULT's level and the
// PostOfficeRecord's read-only flag and lowest program version; the copy of
// the password policy; MSGVAULT.

#include <cstdint>
#include <span>
#include <string>

#include "archiver/files/db_file_object.h"

namespace po::archiver {

struct ArchiverState;

// The default post office directory.
inline constexpr const char* kDefaultPostOffice = "M:\\TWDATA";
// Fields of DIRVAULT's header and of the PostOfficeRecord.
inline constexpr Dbp kLevelField = 118;
inline constexpr Dbp kMainRecordField = 124;
inline constexpr Dbp kPostOfficeFlags = 46;
inline constexpr Dbp kLowestVersion = 62;
inline constexpr std::uint8_t kReadOnlyPostOffice = 0x08;
inline constexpr std::uint16_t kKnownLevel = 6;
inline constexpr std::uint16_t kLoginPolicyType = 2;

// Opens the post office or ends the program: Escape at a prompt and a
// shut-down post office end with 2, attempts used up, a level other than 6
// and a post office that asks for a newer program with 1. Takes the last
// plain word as the directory when it holds ':' or '\', and removes it.
void ConnectPostOffice(ArchiverState& state);

// The level, the PostOfficeRecord (read-only flag, version) and the policy
// of the open DIRVAULT; ends the program on a mismatch.
void CheckDatabaseVersion(ArchiverState& state);

// Copies the data of the first ProfileRecord of `type` into `buffer`, or
// zero-fills it when the file has none.
void ReadProfile(DbFileObject& file, std::span<std::uint8_t> buffer, std::uint16_t type);

// True when directory + name opens for reading.
bool FileExistsInDir(const std::string& name, const std::string& directory);

}  // namespace po::archiver
