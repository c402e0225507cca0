#pragma once
// Reads a post office's directory straight from the stored format of
// dirvault (through PageImage, not the engine's page layer) and checks
// that its pieces agree: the chain in name order with its back links and
// last-entry field, the counts, the entry-number table and the user-number
// bitmap, the hashed name index and the letter index. Tests run it after
// changing the directory through the engine.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/dbp.h"
#include "engine/files/file_cipher.h"

namespace po::test {

class PostOfficeBuilder;

struct AuditedEntry {
  DBP dbp = 0;
  std::string name;  // last-first form
  std::int32_t number = 0;
  std::uint16_t flags = 0;
};

struct DirectoryAudit {
  std::vector<AuditedEntry> entries;  // in chain order
  std::vector<std::string> problems;  // empty when the directory holds together

  std::vector<std::string> Names() const;
  const AuditedEntry* Find(const std::string& name) const;
};

DirectoryAudit AuditDirectory(const PostOfficeBuilder& builder);
// The same for the post office in `directory` whose dirvault has the root
// key `root_source`.
DirectoryAudit AuditDirectory(const std::string& directory, const FileCipher& root_source);

}  // namespace po::test
