#pragma once
// Reading stored messages (MsgRecord) from the message database or from an
// archive file, each unit (header, rest of the leading part, trailing
// part) column-scrambled on its own: the 32-byte header, then the loaded part of at most 4,096
// bytes (the header, the leading part and the trailing part) in one
// buffer, and the walk over its fields.

#include <array>
#include <cstdint>

#include "archiver/files/db_file_object.h"
#include "platform/env.h"

namespace po::archiver {

inline constexpr std::size_t kRecordBufferSize = 4096;
inline constexpr std::uint32_t kRecordHeaderSize = 32;
using RecordBuffer = std::array<std::uint8_t, kRecordBufferSize>;

// Field types met while reading.
inline constexpr std::uint8_t kRouteField = 15;
inline constexpr std::uint8_t kAliasField = 20;

// The record at `position` of the handle's file: the loaded length, or 0
// when it cannot be read or fails a check (a `sequence` of 0 matches any).
std::uint32_t ReadMessageRecord(FileHandle handle, RecordBuffer& buffer, std::uint32_t position,
                                std::uint32_t sequence);

// The record of a message slot: read from the message database, whose
// position the slot table of the post office file gives (and which is
// stored in `position`); from another file at `position` as given.
std::uint32_t ReadMessageById(DbFileObject& dirvault, FileHandle handle, bool message_database,
                              RecordBuffer& buffer, std::int32_t slot, std::uint32_t sequence,
                              std::uint32_t& position);

// Results of ReadNextArchiveRecord.
inline constexpr int kArchiveRecordBad = 0;
inline constexpr int kArchiveRecordLive = 1;
inline constexpr int kArchiveRecordReleased = 2;

// Checks the header of the archive record at `position` and moves the
// position past the record: bad unless it is a stored message ('M') whose
// lengths hold together and which ends inside the file.
int ReadNextArchiveRecord(FileHandle handle, std::uint32_t& position);

// From `position`, skips route fields; true when an alias field follows
// (its offset is left in `position`).
bool FindFieldOfType(const RecordBuffer& buffer, std::uint32_t end, std::uint32_t& position);

}  // namespace po::archiver
