/*
 * Writes a post office without users straight to disk: Build lays out dirvault page by page,
 * creates the empty companion files and installs the root key last, so a failed write throws
 * before the engine's key changes. WriteDirvault works out all positions first, because the header
 * on page 0 has to name the places where page 2 then puts the name and the password.
 */
#include "tests/support/post_office_builder.h"

#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "engine/files/block_crc.h"
#include "engine/files/crypt.h"
#include "engine/files/db_header.h"
#include "engine/files/main_records.h"
#include "engine/files/root_key.h"
#include "engine/files/stored_password.h"

namespace po::test {
namespace {

using Page = std::array<std::uint8_t, DbPage::kSize>;

// Rounds the end of an item up to an even position: a name at 1152 of 11 bytes (HEADOFFICE and its
// NUL) ends at 1163, so the next item starts at 1164.
DBP EvenAfter(DBP at, std::size_t size) { return static_cast<DBP>((at + size + 1) & ~1u); }

// Writes one page at its place, sealed when the format level asks for it.
void WritePage(Crypt& file, std::uint32_t page_number, Page page, std::uint16_t format_level) {
  // The seal changes the page, so it has to come before the write; the page is passed by value,
  // and the caller's copy stays unsealed.
  if (format_level >= DbPage::kPageCheckLevel) SealBlockCrc(page.data());
  if (!file.Seek(static_cast<std::int32_t>(DbPage::PageStart(page_number))) ||
      file.WriteScrambled(DbPage::kSize, page.data()) != DbPage::kSize) {
    throw std::runtime_error("cannot write page of " + file.Name());
  }
}

}  // namespace

KeyRecord TestKeyRecord(std::uint8_t kind, std::uint32_t seed) {
  KeyRecord record;
  record.kind = kind;
  // Unsigned arithmetic wraps the same way on every host, so a seed gives the same key everywhere.
  // The key takes the top byte of each state, as the low bits of such a generator repeat soon.
  std::uint32_t state = seed * 2654435761u + 7;
  for (auto& byte : record.key) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return record;
}

void WriteKeyRecordFile(const std::string& host_path, const KeyRecord& record) {
  std::array<std::uint8_t, KeyRecord::kSize> bytes;
  record.Encode(bytes.data());
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!out) throw std::runtime_error("cannot write " + host_path);
}

// Members are initialised in the order of their declaration: root_source_ and dirvault_key_ read
// setup_, not the parameter, which has been moved from by then.
PostOfficeBuilder::PostOfficeBuilder(std::string directory, PostOfficeSetup setup)
    : directory_(std::move(directory)),
      setup_(std::move(setup)),
      root_source_(FileCipher::FromKeyRecord(setup_.root_key)),
      dirvault_key_(setup_.dirvault_key.value_or(TestKeyRecord(setup_.root_key.kind, 0xD1))) {}

void PostOfficeBuilder::Build() {
  if (setup_.name.size() + 1 > 64) throw std::invalid_argument("post office name too long");
  WriteDirvault();
  WriteEmptyFile("msgvault");
  if (setup_.error_log) WriteEmptyFile("nfterror.log");
  InstallRootKey(setup_.root_key);
}

void PostOfficeBuilder::WriteDirvault() {
  Crypt file(nullptr, Path("dirvault"), &root_source_);
  if (!file.Create()) throw std::runtime_error("cannot create " + file.Name());
  file.KeyFromSource();
  if (!file.WriteKeyHeader(dirvault_key_)) throw std::runtime_error("cannot write key header");

  DbHeader h;
  h.format_level = setup_.format_level;
  h.main_record = kPostOfficeRecord;
  h.name = kName;
  h.name_length = static_cast<std::uint16_t>(setup_.name.size() + 1);
  DBP end = EvenAfter(kName, h.name_length);
  if (setup_.password.empty()) {
    h.password_length = 1;
  } else {
    h.password = end;
    // A longer password is cut to leave room for a NUL, which the length counts. The full fixed
    // size is reserved below whatever the length.
    h.password_length = static_cast<std::uint16_t>(std::min(setup_.password.size(), kStoredPasswordSize - 1) + 1);
    end = EvenAfter(end, kStoredPasswordSize);
  }
  h.end_pointer = end;

  Page page0{};
  h.Encode(page0.data());
  WritePage(file, 0, page0, setup_.format_level);

  Page page2{};
  PostOfficeRecord record;
  record.flags = setup_.flags;
  record.min_client_version = setup_.min_client_version;
  record.Encode(page2.data());
  // Page 2 starts at kPostOfficeRecord, so the name lands 128 bytes into it; the length includes
  // the NUL.
  std::memcpy(page2.data() + (kName - kPostOfficeRecord), setup_.name.c_str(), h.name_length);
  if (h.password != 0) {
    StoredPassword stored{};
    std::memcpy(stored.data(), setup_.password.data(), h.password_length - 1);
    file.MakeStoredPassword(stored);
    std::memcpy(page2.data() + (h.password - kPostOfficeRecord), stored.data(), stored.size());
  }
  WritePage(file, 2, page2, setup_.format_level);
  if (!file.Close()) throw std::runtime_error("cannot close " + file.Name());
}

void PostOfficeBuilder::WriteEmptyFile(const std::string& name) {
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + Path(name));
}

}  // namespace po::test
