/*
 * Reads one key record from the file that an environment variable names and keeps the FileCipher
 * made from it for the whole process. A program can load it at start through LoadRootKeyOrExit;
 * otherwise the first RootKeySource call finds nothing installed and loads it then. LoadRootKey
 * itself only reports failure in its result, and its two callers turn that into a process exit or
 * a fatal engine error.
 */
#include "engine/files/root_key.h"

#include <cstdio>
#include <cstdlib>

#include "engine/base/engine_error.h"
#include "platform/env.h"

namespace po {
namespace {

std::optional<FileCipher> g_root_key;

std::string Named(const std::string& path) { return std::string(kRootKeyVariable) + " (" + path + ")"; }

// Reads at most `limit` bytes from the start of a file; nullopt with the
// DOS error when it cannot be opened or read.
std::optional<std::string> ReadHead(const std::string& path, std::uint32_t limit, DosError* error) {
  Env* env = CurrentEnv();
  FileHandle handle = kNoHandle;
  *error = env->Open(path, kOpenReadOnly, &handle);
  if (*error != kDosOk) return std::nullopt;
  std::string bytes(limit, '\0');
  std::uint32_t got = 0;
  *error = env->Read(handle, bytes.data(), limit, &got);
  // Closed before the read's result is looked at, so a failed read gives its handle back too.
  env->Close(handle);
  if (*error != kDosOk) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

}  // namespace

RootKeyLoad LoadRootKey() {
  RootKeyLoad load;
  const std::optional<std::string> path = CurrentEnv()->GetVariable(kRootKeyVariable);
  if (!path || path->empty()) {
    load.error = std::string(kRootKeyVariable) +
                 " is not set: it must name the file that holds the root key record";
    return load;
  }
  DosError error = kDosOk;
  // One byte more than a record is asked for, so that an oversized file shows: a file of 67 bytes
  // or more yields 67 and fails the size test below, where a limit of 66 would let its first 66
  // pass as a record.
  const std::optional<std::string> bytes = ReadHead(*path, KeyRecord::kSize + 1, &error);
  if (!bytes) {
    load.error = Named(*path) + ": the root key file cannot be read (DOS error " +
                 std::to_string(error) + ")";
    return load;
  }
  if (bytes->size() == KeyRecord::kSize) {
    const KeyRecord record = KeyRecord::Decode(reinterpret_cast<const std::uint8_t*>(bytes->data()));
    if (record.HasKnownKind() && record.key_length == cipher::kKeyLength) {
      load.record = record;
      return load;
    }
  }
  load.error = Named(*path) +
               ": the root key file is not a 66-byte key record (kind 0, 1 or 2, key length 64)";
  return load;
}

void LoadRootKeyOrExit() {
  const RootKeyLoad load = LoadRootKey();
  if (!load.record) {
    // What the program wrote before comes first, also where both streams
    // go to one file.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", load.error.c_str());
    std::fflush(stderr);
    std::exit(1);
  }
  InstallRootKey(*load.record);
}

void InstallRootKey(const KeyRecord& record) { g_root_key = FileCipher::FromKeyRecord(record); }

void ClearRootKey() { g_root_key.reset(); }

// The reference points into g_root_key, so a later InstallRootKey changes what a caller still
// holds, and ClearRootKey ends its life.
const FileCipher& RootKeySource() {
  if (!g_root_key) {
    const RootKeyLoad load = LoadRootKey();
    if (!load.record) RaiseFatal(err::kCantOpenDatabase);
    InstallRootKey(*load.record);
  }
  return *g_root_key;
}

}  // namespace po
