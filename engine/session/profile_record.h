#pragma once
// The cursor dBProfile over the chain of typed profile records that hangs
// from header byte 70 of dirvault and, in the same form, of a mailbox file
// (its layout and walk: engine/storage/keyed_profile.h). The engine reads
// and rewrites existing records; it never creates one.

#include <cstddef>
#include <cstdint>

#include "engine/base/dbp.h"
#include "engine/base/root.h"
#include "engine/storage/keyed_profile.h"

namespace po {

class PageTable;

namespace profile {
inline constexpr int kDirectoryExchange = 1;
inline constexpr int kLoginPolicy = 2;
inline constexpr int kMessageOptions = 3;

// The data bytes of a record of the type: 54, 16, 18, 14, 16 and 24 for
// the types 0 to 5; 0 (nothing is copied) for the others.
std::size_t DataSize(int type);
}  // namespace profile

class dBProfile : public Root {
 public:
  // Positioned on the head record (none when the file has no profile
  // records).
  explicit dBProfile(PageTable& file);

  // Makes a record of the type current: type 0 is the head record; any
  // other type is searched from the current record to the end of the chain
  // and then from the head up to where the search began. False when there
  // is none (the current record stays).
  bool Seek(int type);

  // Copies the current record's first `n` data bytes into `out`, or writes
  // `n` bytes over them (inside an update of the file). False without a
  // current record or when the data cannot lie where the chain says.
  bool ReadData(std::uint8_t* out, std::size_t n);
  bool WriteData(const std::uint8_t* in, std::size_t n);

  DBP current() const { return current_; }
  bool on_head() const { return on_head_; }

 private:
  DBP head() const;
  DBP DataPlace() const;

  PageTable& file_;
  DBP current_ = 0;
  bool on_head_ = true;
};

}  // namespace po
