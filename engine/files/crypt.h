#pragma once
// An enciphered database file: a File with a cipher context that enciphers
// every write and deciphers every read in pieces of up to 512 bytes (see
// engine/files/file_cipher.h), the column scramble over every stored unit, the
// key header in page 1, the stored form of passwords, and the lock bracket
// of every database change.
//
// Keys form a hierarchy: dirvault is opened with the root key record as key
// source, a mailbox file and msgvault with dirvault's context. Archives, the
// error log and other plain files are plain Files.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/files/file.h"
#include "engine/files/file_cipher.h"
#include "engine/files/key_record.h"
#include "engine/files/stored_password.h"

namespace po {

// A caller's 512-byte buffer for byte-wise scrambled reading and writing.
struct ScrambleBuffer {
  std::array<std::uint8_t, 512> bytes{};
  std::uint32_t fill = 0;  // bytes held
  std::uint32_t next = 0;  // next byte to hand out when reading
};

class Crypt : public File {
 public:
  // `key_source` is the context (or key record, as FileCipher::FromKeyRecord
  // gives it) the file's key comes from; null for a plain file. It is not
  // owned and must outlive the file's use.
  Crypt(Session* owner, const std::string& name, const FileCipher* key_source);
  // Closes the handle when it is still open. Writes nothing.
  ~Crypt() override;
  Crypt(const Crypt&) = delete;
  Crypt& operator=(const Crypt&) = delete;

  // Opens the file and takes its key: from the key source, then from the
  // key header. A key header that cannot be read whole or fails its check
  // leaves the file plain (kind 0). False only when the open fails.
  bool Open(std::uint16_t mode);
  // Takes the key derived from the key source without reading a key header
  // (a file being created).
  void KeyFromSource();

  // Reads n bytes at the current position and deciphers them. A short read
  // gives 0 and deciphers nothing.
  std::uint32_t Read(void* buffer, std::uint32_t n) override;
  // Enciphers a copy of the n bytes and writes it; the caller's bytes stay
  // as they are. Derived classes change writing through TakeForWrite.
  std::uint32_t Write(const void* buffer, std::uint32_t n) final;
  // Where every write of the file goes (Write, WriteScrambled): n bytes for
  // the current position, which the call may change. Here they are written
  // at once (WriteInPlace); a derived class may hold them first. Returns the
  // count taken.
  virtual std::uint32_t TakeForWrite(std::uint8_t* buffer, std::uint32_t n) { return WriteInPlace(buffer, n); }
  // Enciphers buffer[0, n) in place, so that it then holds the exact bytes
  // written, and writes it. Returns the count written.
  std::uint32_t WriteInPlace(std::uint8_t* buffer, std::uint32_t n);

  // Reads page 1 and takes the key of the key record it holds.
  virtual bool ReadKeyHeader();
  // Writes a fresh key header for `record` to page 1 (under the current
  // key), then takes the record's key. False when the write was short.
  virtual bool WriteKeyHeader(const KeyRecord& record);
  // Writes a key header whose record is the current context with two key
  // bytes replaced by a fresh random value: a new file's own key.
  bool WriteNewKeyHeader();

  // Writes the unit buffer[0, n) transposed, piece by piece, through
  // TakeForWrite; `work` (512 bytes, optional) then holds the last piece as
  // written. Stops after a short write; returns the total written.
  std::uint32_t WriteScrambled(std::uint32_t n, const std::uint8_t* buffer, std::uint8_t* work = nullptr);
  // Reads a unit of n bytes written by WriteScrambled and undoes the
  // transposition. Returns the count read (0 after a short read).
  std::uint32_t ReadScrambled(std::uint8_t* buffer, std::uint32_t n);
  // Appends a byte; a full buffer is written with WriteScrambled. False when
  // that write was short.
  bool PutScrambledByte(ScrambleBuffer& buffer, std::uint8_t byte);
  // The next byte; an used-up buffer is refilled with one ReadScrambled of
  // `refill` bytes (at most 512). False when nothing more could be read.
  bool GetScrambledByte(ScrambleBuffer& buffer, std::uint8_t* byte, std::uint32_t refill = 512);

  // The stored form of a password under this file's cipher, and its match
  // (letter case ignored); see engine/files/stored_password.h.
  void MakeStoredPassword(StoredPassword& buffer) const;
  bool MatchStoredPassword(const std::uint8_t* stored, std::size_t stored_length,
                           std::string_view candidate) const;

  // Closes and opens the handle again with `mode`, keeping the cipher
  // context (and, in a derived class, what it holds: cached pages, held
  // bytes); opens the file (Crypt::Open) when it is closed. True on success.
  bool ReopenFile(std::uint16_t mode);

  // The bracket of a database change: locks (unlocks) the 512 bytes at
  // `offset`. In a session whose post office is read-only the file is
  // reopened read-write before the lock and read-only after the unlock; a
  // reopen that fails is fatal (-15).
  bool LockForUpdate(std::uint32_t offset);
  bool UnlockAfterUpdate(std::uint32_t offset);

  const FileCipher& cipher() const { return cipher_; }
  FileCipher& cipher() { return cipher_; }
  const FileCipher* key_source() const { return key_source_; }
  void set_key_source(const FileCipher* source) { key_source_ = source; }

 private:
  // ReopenFile of the open file; fatal -15 when it fails.
  void Reopen(std::uint16_t mode);

  FileCipher cipher_;
  const FileCipher* key_source_;
};

}  // namespace po
