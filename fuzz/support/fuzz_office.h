#pragma once
// The post office the file-level fuzz targets work on: the demonstration
// office of the sample builder, built once per process in a temporary
// directory under an environment whose clock is pinned (the retry waits of
// a damaged file cost nothing). Each run writes one database file from the
// fuzz input, works on it through the engine, and puts the files back.
//
// A paged file travels as its deciphered page image without the key page:
// page 0, then pages 2, 3, ... in order, 512 bytes each (a short last page
// is zero-filled). Written back, every page gets its page check, so that
// the input reaches the decoders behind the check.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/file_cipher.h"

namespace po::fuzz {

class FuzzOffice {
 public:
  // The office of this process, built on first use.
  static FuzzOffice& Get();

  const std::string& directory() const { return directory_; }
  // The key source of dirvault (the root key) and of the mailbox files and
  // msgvault (dirvault's context).
  const FileCipher& root_source() const { return root_source_; }
  const FileCipher& dirvault_cipher() const { return dirvault_cipher_; }

  // Puts every file back as built and removes the error log.
  void Restore();
  // Writes the paged file `name` from an image in the input form, keeping
  // its key page.
  void WritePagedFile(const std::string& name, const FileCipher& key_source, const std::uint8_t* data,
                      std::size_t size);
  // The image of a paged file as built, in the input form.
  std::vector<std::uint8_t> PagedFileImage(const std::string& name, const FileCipher& key_source);
  // The bytes of a file as built.
  const std::string& Original(const std::string& name) const { return originals_.at(name); }

  struct Impl;

 private:
  FuzzOffice();

  std::shared_ptr<Impl> impl_;
  std::string directory_;
  FileCipher root_source_;
  FileCipher dirvault_cipher_;
  std::map<std::string, std::string> originals_;
};

// Paths of the post office's files.
inline constexpr const char* kDirvault = "dirvault";
inline constexpr const char* kMsgvault = "msgvault";
// The mailbox file of user 1 of the demonstration office.
inline constexpr const char* kFirstMailbox = "usr00001";

}  // namespace po::fuzz
