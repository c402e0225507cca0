#pragma once
// Writes a blank post office from the stored formats, for tests: dirvault
// with its header, key header, post office record, own name and stored
// password, and an empty msgvault. A root key of kind 0 keeps the files
// plain (still column-scrambled, as every stored unit is); kinds 1 and 2 use
// the real cipher. Later layers add users, lists and messages through the
// engine's own calls.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/files/db_page.h"
#include "engine/files/file_cipher.h"
#include "engine/files/key_record.h"

namespace po::test {

// A key record whose key bytes are a fixed function of `seed`.
KeyRecord TestKeyRecord(std::uint8_t kind, std::uint32_t seed = 1);
// Writes the 66 bytes of a key record to a host file (a root key file for
// TWROOTKEY).
void WriteKeyRecordFile(const std::string& host_path, const KeyRecord& record);

struct PostOfficeSetup {
  std::string name = "HEADOFFICE";
  std::string password = "Secret";
  KeyRecord root_key = TestKeyRecord(0);
  // dirvault's own key record; by default one of the root key's kind.
  std::optional<KeyRecord> dirvault_key;
  std::uint16_t format_level = 6;
  std::uint8_t flags = 0;
  std::uint8_t min_client_version = 0;
  // Also create an empty nfterror.log (the engine never creates it).
  bool error_log = false;
};

class PostOfficeBuilder {
 public:
  // Where the blank post office keeps its records.
  static constexpr DBP kPostOfficeRecord = 1024;
  static constexpr DBP kName = 1152;

  // `directory` is the host directory of the post office; it must exist.
  explicit PostOfficeBuilder(std::string directory, PostOfficeSetup setup = {});

  // Writes the files and installs the setup's root key record as the
  // engine's root key, so that the engine opens what was written.
  void Build();

  const PostOfficeSetup& setup() const { return setup_; }
  const std::string& directory() const { return directory_; }
  // directory + "/" + name
  std::string Path(const std::string& name) const { return directory_ + "/" + name; }
  // The root key record as the key source of dirvault.
  const FileCipher& root_source() const { return root_source_; }
  const KeyRecord& dirvault_key() const { return dirvault_key_; }

 private:
  void WriteDirvault();
  void WriteEmptyFile(const std::string& name);

  std::string directory_;
  PostOfficeSetup setup_;
  FileCipher root_source_;
  KeyRecord dirvault_key_;
};

}  // namespace po::test
