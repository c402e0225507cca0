/*
 * Puts encipherment between callers and the plain file below. Writes pass through TakeForWrite, by
 * default straight to WriteInPlace, and reads are deciphered once the bytes have arrived; both
 * depend on the file position. The scramble lies beneath the cipher: a unit is transposed, then
 * enciphered, and reading undoes the two in reverse. These paths share cipher_, so Open or
 * KeyFromSource has to set it before data moves.
 */
#include "engine/files/crypt.h"

#include <algorithm>
#include <vector>

#include "engine/files/column_scramble.h"
#include "engine/base/engine_error.h"
#include "engine/files/key_block.h"
#include "engine/base/random_bytes.h"
#include "engine/session/session.h"

namespace po {
namespace {

constexpr std::uint32_t kPiece = cipher::kPieceSize;
constexpr std::uint16_t kWriteAccessBit = 0x02;

}  // namespace

Crypt::Crypt(Session* owner, const std::string& name, const FileCipher* key_source)
    : File(owner, name), key_source_(key_source) {}

Crypt::~Crypt() { File::Close(); }

bool Crypt::Open(std::uint16_t mode) {
  if (!File::Open(mode)) return false;
  cipher_ = key_source_ != nullptr ? FileCipher::FromKeyRecord(key_source_->AsKeyRecord()) : FileCipher();
  if (cipher_.IsPlain()) return true;
  // The key header is itself enciphered under the source's key, so that key must be in place
  // before ReadKeyHeader can read it and switch to the file's own.
  DeriveWorkingKey(cipher_, *key_source_);
  if (!ReadKeyHeader()) cipher_.set_kind(static_cast<std::uint8_t>(CipherKind::kNone));
  Seek(0);
  return true;
}

void Crypt::KeyFromSource() {
  if (key_source_ == nullptr) {
    cipher_ = FileCipher();
    return;
  }
  DeriveWorkingKey(cipher_, *key_source_);
}

std::uint32_t Crypt::Read(void* buffer, std::uint32_t n) {
  if (n == 0) return 0;
  // Taken before the read moves the position, because deciphering needs the place where the bytes
  // began.
  const std::uint32_t position = Tell();
  if (File::Read(buffer, n) < n) return 0;
  cipher_.DecipherAfterRead(static_cast<std::uint8_t*>(buffer), n, position);
  return n;
}

std::uint32_t Crypt::Write(const void* buffer, std::uint32_t n) {
  if (n == 0) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  // TakeForWrite may encipher its argument in place, so it gets a copy.
  std::vector<std::uint8_t> copy(bytes, bytes + n);
  return TakeForWrite(copy.data(), n);
}

std::uint32_t Crypt::WriteInPlace(std::uint8_t* buffer, std::uint32_t n) {
  if (n == 0) return 0;
  if (!cipher_.IsPlain()) cipher_.EncipherForWrite(buffer, n, Tell());
  return File::Write(buffer, n);
}

bool Crypt::ReadKeyHeader() {
  Seek(static_cast<std::int32_t>(KeyBlock::kFileOffset));
  KeyBlock::Bytes bytes;
  if (ReadScrambled(bytes.data(), KeyBlock::kSize) != KeyBlock::kSize) return false;
  const std::optional<KeyRecord> record = KeyBlock::FromBytes(bytes).Record();
  if (!record) return false;
  DeriveWorkingKey(cipher_, *record);
  return true;
}

bool Crypt::WriteKeyHeader(const KeyRecord& record) {
  const KeyBlock block = KeyBlock::Make(record);
  Seek(static_cast<std::int32_t>(KeyBlock::kFileOffset));
  if (WriteScrambled(KeyBlock::kSize, block.bytes().data()) < KeyBlock::kSize) return false;
  // The switch comes after the write: Open has only the source's key when it reads the header, so
  // a header written under the record's own key could not be read back.
  DeriveWorkingKey(cipher_, record);
  return true;
}

bool Crypt::WriteNewKeyHeader() {
  std::array<std::uint8_t, KeyRecord::kSize> bytes;
  // The record is encoded to bytes because the two fresh key bytes are addressed by their offsets
  // in the stored form.
  cipher_.AsKeyRecord().Encode(bytes.data());
  const std::uint16_t fresh = RandomWord();
  bytes[cipher::kFreshKeyByteLow] = static_cast<std::uint8_t>(fresh);
  bytes[cipher::kFreshKeyByteHigh] = static_cast<std::uint8_t>(fresh >> 8);
  return WriteKeyHeader(KeyRecord::Decode(bytes.data()));
}

std::uint32_t Crypt::WriteScrambled(std::uint32_t n, const std::uint8_t* buffer, std::uint8_t* work) {
  std::array<std::uint8_t, kPiece> own_work;
  std::uint8_t* piece = work != nullptr ? work : own_work.data();
  std::uint32_t total = 0;
  while (total < n) {
    // A unit of 1200 bytes goes out as pieces of 512, 512 and 176.
    const std::uint32_t length = std::min(kPiece, n - total);
    ColumnScramble::Scramble(buffer + total, piece, length);
    const std::uint32_t put = TakeForWrite(piece, length);
    total += put;
    if (put < length) break;
  }
  return total;
}

std::uint32_t Crypt::ReadScrambled(std::uint8_t* buffer, std::uint32_t n) {
  // Unscramble needs separate input and output, so a unit of one piece is read into a work buffer;
  // a longer one is read directly into the caller's buffer and undone there.
  if (n <= kPiece) {
    std::array<std::uint8_t, kPiece> work;
    const std::uint32_t got = Read(work.data(), n);
    if (got == n) ColumnScramble::Unscramble(work.data(), buffer, n);
    return got;
  }
  const std::uint32_t got = Read(buffer, n);
  if (got == n) ColumnScramble::UnscrambleInPlace(buffer, n);
  return got;
}

bool Crypt::PutScrambledByte(ScrambleBuffer& buffer, std::uint8_t byte) {
  buffer.bytes[buffer.fill++] = byte;
  if (buffer.fill < buffer.bytes.size()) return true;
  // The buffer is emptied even when the write falls short. Bytes that do not fill it stay in it,
  // as this method writes nothing but full pieces.
  buffer.fill = 0;
  return WriteScrambled(kPiece, buffer.bytes.data()) == kPiece;
}

bool Crypt::GetScrambledByte(ScrambleBuffer& buffer, std::uint8_t* byte, std::uint32_t refill) {
  if (buffer.next >= buffer.fill) {
    // The refill must equal the length of the unit as written: a 100-byte tail read with any other
    // length would be unscrambled wrongly or come back as a short read.
    refill = std::min<std::uint32_t>(refill, kPiece);
    buffer.next = 0;
    buffer.fill = refill != 0 ? ReadScrambled(buffer.bytes.data(), refill) : 0;
    if (buffer.fill == 0) return false;
  }
  *byte = buffer.bytes[buffer.next++];
  return true;
}

// The qualified name reaches the free function, which this member would otherwise hide.
void Crypt::MakeStoredPassword(StoredPassword& buffer) const { po::MakeStoredPassword(buffer, cipher_); }

bool Crypt::MatchStoredPassword(const std::uint8_t* stored, std::size_t stored_length,
                                std::string_view candidate) const {
  return po::MatchStoredPassword(stored, stored_length, candidate, cipher_);
}

bool Crypt::ReopenFile(std::uint16_t mode) {
  if (!IsOpen()) return Crypt::Open(mode);
  // File::Close, not the virtual Close: a paged file's Close would write
  // back and drop its pages in the middle of an update.
  File::Close();
  // File::Open leaves cipher_ alone, whereas Crypt::Open would derive the key and read the header
  // again.
  return File::Open(mode);
}

void Crypt::Reopen(std::uint16_t mode) {
  if (!ReopenFile(mode)) Session::Fail(owner(), err::kCantOpenDatabase);
}

bool Crypt::LockForUpdate(std::uint32_t offset) {
  if (owner() != nullptr && owner()->read_only() && (open_mode() & kWriteAccessBit) == 0) {
    // The reopening comes before the lock because closing the handle would give up a lock held
    // through it. A file already open for writing is not reopened.
    Reopen(kOpenReadWrite);
  }
  return Lock(offset);
}

bool Crypt::UnlockAfterUpdate(std::uint32_t offset) {
  // The lock is released while its handle is still open, and the result is kept across the
  // reopening so that the caller learns how the unlock went.
  const bool unlocked = Unlock(offset);
  if (owner() != nullptr && owner()->read_only() && (open_mode() & kWriteAccessBit) != 0) {
    Reopen(kOpenReadOnly);
  }
  return unlocked;
}

}  // namespace po
