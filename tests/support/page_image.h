#pragma once
// An in-memory image of a paged database file (dirvault or a mailbox
// file) for the test builders: every page but the key page is read
// deciphered, changed at record ids, and written back, sealed when the
// format level asks for the page check. Space is taken at the end pointer
// by the placement rule of the stored format (no area crosses or ends on a
// page boundary, page 1 is skipped), written here independently of the
// engine's allocator so that tests can check the one against the other.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/db_page.h"
#include "engine/files/file_cipher.h"

namespace po {
class Crypt;
}

namespace po::test {

class PageImage {
 public:
  using Page = std::array<std::uint8_t, DbPage::kSize>;

  // Reads the whole file; its key must already be in place.
  explicit PageImage(Crypt& file);
  // An image of a new file whose page 0 is given.
  explicit PageImage(const Page& page0);

  // Writes every page but the key page back, sealing them when
  // `format_level` is 3 or more. Throws when a write fails.
  void Save(Crypt& file, std::uint16_t format_level) const;

  // The `size` bytes at `dbp`, growing the image as needed. Throws when
  // the range would cross a page boundary.
  std::uint8_t* At(DBP dbp, std::size_t size);
  std::uint32_t Long(DBP dbp) { return Load32(At(dbp, 4)); }
  std::uint16_t Word(DBP dbp) { return Load16(At(dbp, 2)); }
  void SetLong(DBP dbp, std::uint32_t value);
  void SetWord(DBP dbp, std::uint16_t value);
  void Put(DBP dbp, const void* bytes, std::size_t n);

  // A zero-filled area of `size` bytes (even sizes) at the end pointer.
  DBP Allocate(std::size_t size);
  // The bytes in an area of their length rounded up to even.
  DBP Store(std::string_view bytes);
  // Entry n (1-based) of the two-level table hanging from the long at
  // `root_link`, allocating the blocks on the way.
  DBP TableEntry(DBP root_link, std::size_t entry_size, std::int32_t n);

 private:
  static std::uint32_t Load32(const std::uint8_t* p);
  static std::uint16_t Load16(const std::uint8_t* p);
  // Entry n of the chain of 16-entry blocks hanging from `link`.
  DBP ChainEntry(DBP link, std::size_t entry_size, std::int32_t n);

  std::vector<Page> pages_;
};

// Opens a paged file of a built post office, lets `edit` change its image
// and writes it back: the way tests damage or adjust stored records.
// `key_source` is the file's key source (the root key for dirvault).
void EditPagedFile(const std::string& host_path, const FileCipher* key_source, std::uint16_t format_level,
                   const std::function<void(PageImage&)>& edit);

}  // namespace po::test
