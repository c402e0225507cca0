/*
 * Gets the root key record from disk into the cipher layer, or ends the program. The path comes
 * from an environment variable, the head of that file is read through the platform layer, and its
 * length and first two bytes are checked. Failures travel as text in the result, so only the
 * outermost function decides to quit.
 */
#include "archiver/cipher/root_key_loader.h"

#include <algorithm>

#include "archiver/cipher/cipher_layer.h"
#include "archiver/files/fatal_end.h"
#include "platform/env.h"

namespace po::archiver {
namespace {

std::string Named(const std::string& path) { return std::string(kRootKeyVariable) + " (" + path + ")"; }

// Up to `limit` bytes from the start of the file; nullopt with the DOS
// error when it cannot be opened or read.
std::optional<std::string> ReadHead(const std::string& path, std::uint32_t limit, DosError* error) {
  Env* env = CurrentEnv();
  FileHandle handle = kNoHandle;
  *error = env->Open(path, kOpenReadOnly, &handle);
  if (*error != kDosOk) return std::nullopt;
  std::string bytes(limit, '\0');
  std::uint32_t got = 0;
  *error = env->Read(handle, bytes.data(), limit, &got);
  // Closed before the error is tested, so a failed read does not leave the handle open.
  env->Close(handle);
  if (*error != kDosOk) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

}  // namespace

RootKeyResult ReadRootKeyRecord() {
  RootKeyResult result;
  const std::optional<std::string> path = CurrentEnv()->GetVariable(kRootKeyVariable);
  if (!path || path->empty()) {
    result.error = std::string(kRootKeyVariable) +
                   " is not set: it must name the file that holds the root key record";
    return result;
  }
  DosError error = kDosOk;
  // One byte more than a record, to tell a longer file.
  const std::optional<std::string> bytes = ReadHead(*path, kKeyRecordSize + 1, &error);
  if (!bytes) {
    result.error = Named(*path) + ": the root key file cannot be read (DOS error " + std::to_string(error) + ")";
    return result;
  }
  // With a limit of 67, a longer file yields 67 bytes and a shorter one fewer than 66, so this one
  // comparison refuses both.
  if (bytes->size() == kKeyRecordSize) {
    KeyRecordBytes record{};
    std::transform(bytes->begin(), bytes->end(), record.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c); });
    if (record[0] <= kKindBlockAndKeystream && record[1] == cipher::kKeyLength) {
      result.record = record;
      return result;
    }
  }
  result.error = Named(*path) + ": the root key file is not a 66-byte key record (kind 0, 1 or 2, key length 64)";
  return result;
}

void LoadRootKeyOrQuit() {
  const RootKeyResult result = ReadRootKeyRecord();
  // The next line dereferences the record, so this call must not return.
  if (!result.record) EndProgram(result.error + "\n", 1);
  InstallRootKeyRecord(*result.record);
}

}  // namespace po::archiver
