#pragma once
// Checked access to records of a paged database file. Every record id and
// length read from a file is untrusted: a record is read or written only
// where the allocator could have placed it (an even id past the header,
// inside one page outside the key page, clear of the page check, below the
// end pointer); anything else counts as a damaged link and is refused.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/dbp.h"

namespace po {

class PageTable;

// Copies the `size` bytes of the record at `dbp` into `out`; false, with
// nothing copied, when the record cannot lie there.
bool ReadRecord(PageTable& file, DBP dbp, std::size_t size, std::uint8_t* out);
// Writes `size` bytes over the record at `dbp`; the file must be inside an
// update. False, with nothing written, when the record cannot lie there.
bool WriteRecord(PageTable& file, DBP dbp, std::size_t size, const std::uint8_t* in);

// The `length` stored bytes at `dbp` as they are (zero bytes included);
// nullopt for a length of 0 or a place where they cannot lie.
std::optional<std::string> ReadStoredBytes(PageTable& file, DBP dbp, std::size_t length);
// A stored zero-terminated text of `length` bytes (its zero included): the
// text up to its first zero. Empty when there is none (DBP or length 0)
// or it cannot lie there.
std::string ReadStoredText(PageTable& file, DBP dbp, std::size_t length);

}  // namespace po
