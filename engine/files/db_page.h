#pragma once
// Record ids and pages of the paged database files (dirvault and the
// mailbox files).
//
// A record id (DBP, engine/base/dbp.h) is a 32-bit byte offset into the file; 0 means
// "none". Files are read and written in 512-byte pages: page 0 holds the
// file header, page 1 the key header, records follow from byte 1024 (and,
// in a new mailbox file, in the rest of page 0). No record straddles a page
// or reaches bytes 510-511 of its page, which hold the page check when the
// file's format level is 3 or more.

#include <cstddef>
#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

class DbPage {
 public:
  static constexpr std::size_t kSize = kPageSize;
  static constexpr std::size_t kCheckOffset = 510;     // page check, high byte first
  static constexpr std::uint32_t kKeyPage = 1;          // never holds records
  static constexpr DBP kFirstRecordPlace = 1024;
  static constexpr int kPageCheckLevel = 3;            // lowest format level with the check

  static std::uint32_t PageOf(DBP dbp) { return dbp >> 9; }
  static std::size_t OffsetIn(DBP dbp) { return static_cast<std::size_t>(dbp & 511); }
  static std::uint32_t PageStart(std::uint32_t page) { return page << 9; }

  // True when a record of `size` bytes may lie at `dbp`: a positive id
  // outside the key page, ending before the page check of its own page.
  // Use it on every id read from a file before touching the bytes.
  static bool FitsInPage(DBP dbp, std::size_t size) {
    return dbp > 0 && PageOf(dbp) != kKeyPage && size <= kCheckOffset &&
           OffsetIn(dbp) + size <= kCheckOffset;
  }
};

}  // namespace po
