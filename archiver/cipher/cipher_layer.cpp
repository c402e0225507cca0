/*
 * Keeps the key state of the open database files and puts deciphering and enciphering between
 * callers and the DOS file calls. Binding a handle derives its context from the root key record or
 * from the post office context, and for database files a key block in the file itself then
 * replaces that first key. Reads and writes look the context up by handle and pass straight
 * through when it is missing or plain. All of it lives in one shared state, with a single cached
 * block for reads that do not cover a whole block. Passwords are encoded with the same contexts.
 */
#include "archiver/cipher/cipher_layer.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "archiver/files/dos_calls.h"
#include "archiver/text_utils.h"

namespace po::archiver {
namespace {

constexpr std::uint32_t kKeyBlockOffset = 512;
constexpr std::size_t kPlaceByte = 508;
constexpr int kContexts = 3;

struct Binding {
  CipherContext context;
  FileHandle handle = kNoHandle;
};

struct ReadBlock {
  FileHandle handle = kNoHandle;
  std::uint32_t offset = 0;
  std::array<std::uint8_t, kBlockBytes> bytes{};
};

struct CipherState {
  KeyRecordBytes root{};  // kind 0 until installed
  std::array<Binding, kContexts> bindings;
  ReadBlock read_block;
  bool password_verified = false;
};

CipherState& State() {
  static CipherState state;
  return state;
}

// The key record a context is derived from: the root for context 0,
// context 0 as it stands for the others.
KeyRecordBytes SourceRecord(int index) {
  // The order of binding matters here: contexts 1 and 2 take whatever context 0 holds at this
  // moment.
  if (index == kPostOfficeContext) return State().root;
  return State().bindings[kPostOfficeContext].context.AsKeyRecord();
}

bool SourceKeysNothing(int index) { return SourceRecord(index)[0] == kKindPlain; }

// Gives null both for a handle that is not bound and for one whose file is plain, so callers need
// one test to choose direct input and output.
CipherContext* EncipheringContext(FileHandle handle) {
  CipherContext* context = FindCipherContext(handle);
  return context != nullptr && context->Enciphers() ? context : nullptr;
}

bool LoadReadBlock(FileHandle handle, CipherContext& context, std::uint32_t offset) {
  ReadBlock& block = State().read_block;
  if (block.handle == handle && block.offset == offset) return true;
  // The cache is marked empty before its bytes are overwritten; after a failed read, no later call
  // can take the mixed contents for a valid block.
  block.handle = kNoHandle;
  if (DosReadAt(handle, offset, kBlockBytes, block.bytes.data()) != kBlockBytes) return false;
  context.DecipherAfterRead(block.bytes.data(), kBlockBytes, offset);
  block.handle = handle;
  block.offset = offset;
  return true;
}

// Whole blocks straight into the caller's buffer; the count of whole
// blocks' bytes read.
std::uint32_t ReadWholeBlocks(FileHandle handle, CipherContext& context, std::uint8_t* out,
                              std::uint32_t offset, std::uint32_t n) {
  const std::uint32_t got = DosReadAt(handle, offset, n, out);
  // A block cut short is dropped, because it is not deciphered here: of 1300 bytes read, 1024 are
  // kept.
  const std::uint32_t whole = got - got % kBlockBytes;
  context.DecipherAfterRead(out, whole, offset);
  return whole;
}

// Upper-cases the text up to its zero (the last byte is forced to 0);
// returns the zero's position.
std::size_t UpperCasePassword(PasswordBlock& block) {
  // The forced zero guarantees that the loop below stops inside the block.
  block[kPasswordSize - 1] = 0;
  std::size_t at = 0;
  for (; block[at] != 0; ++at) block[at] = static_cast<std::uint8_t>(UpperCaseChar(static_cast<char>(block[at])));
  return at;
}

void CipherPasswordBlock(FileHandle handle, PasswordBlock& block) {
  CipherContext* context = FindCipherContext(handle);
  if (context == nullptr || context->kind != kKindKeystream) return;
  KeystreamGenerator keystream;
  // Position 0 is used wherever the password is stored, so a candidate encoded later gets the same
  // keystream and can be compared byte by byte.
  keystream.Seed(0, context->area);
  keystream.Xor(block.data(), block.size());
}

// The filler comes from the system's random source, as the mail engine's
// does: a generator seeded with the time would let the filler be guessed.
void FillRandom(std::uint8_t* out, std::size_t n) {
  std::random_device source;
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(source());
}

}  // namespace

void InstallRootKeyRecord(const KeyRecordBytes& record) { State().root = record; }

int ContextForFile(std::int32_t file_number) {
  return file_number == 0 ? kPostOfficeContext : kMailboxContext;
}

void SelectFileCipher(FileHandle handle, std::int32_t file_number, bool creating) {
  const int index = ContextForFile(file_number);
  const bool plain = SourceKeysNothing(index);
  // The key block is itself enciphered under the key derived from the source, so this context must
  // be in place before ReadKeyBlock runs.
  SetCipherContext(handle, index);
  // A file being created has no key block to read yet, and keeps the context derived from its
  // source.
  if (creating || plain) return;
  if (!ReadKeyBlock(handle)) State().bindings[index].context.kind = kKindPlain;
}

void MessageFileCipher(FileHandle handle) { SetCipherContext(handle, kMessageContext); }

void SetCipherContext(FileHandle handle, int index) {
  if (index < 0 || index >= kContexts) return;
  Binding& binding = State().bindings[index];
  const KeyRecordBytes source = SourceRecord(index);
  binding.context = source[0] == kKindPlain ? CipherContext{} : DeriveKeyArea(source);
  // The derivation copies the source's kind, so the message database's own kind has to be set
  // afterwards.
  if (index == kMessageContext && source[0] != kKindPlain) binding.context.kind = kKindBlockAndKeystream;
  binding.handle = handle;
  // A cached block may have been deciphered under the key just replaced.
  InvalidateReadBlock();
}

CipherContext* FindCipherContext(FileHandle handle) {
  // Free bindings also hold kNoHandle, so without this test a closed file would match one of them.
  if (handle == kNoHandle) return nullptr;
  for (Binding& binding : State().bindings) {
    if (binding.handle == handle) return &binding.context;
  }
  return nullptr;
}

void RebindCipherHandle(std::int32_t file_number, FileHandle handle) {
  State().bindings[ContextForFile(file_number)].handle = handle;
}

void RebindMessageHandle(FileHandle handle) { State().bindings[kMessageContext].handle = handle; }

// Only the handle is dropped; the derived context stays, ready for RebindCipherHandle or
// RebindMessageHandle. Without this, a later file given the same handle number would be read with
// the wrong key.
void UnbindCipherHandle(FileHandle handle) {
  if (handle == kNoHandle) return;
  for (Binding& binding : State().bindings) {
    if (binding.handle == handle) binding.handle = kNoHandle;
  }
  if (State().read_block.handle == handle) InvalidateReadBlock();
}

void ClearCipherHandles() {
  for (Binding& binding : State().bindings) binding.handle = kNoHandle;
  InvalidateReadBlock();
}

void ResetCipherLayer() { State() = CipherState{}; }

bool ReadKeyBlock(FileHandle handle) {
  CipherContext* context = FindCipherContext(handle);
  std::array<std::uint8_t, kBlockBytes> stored{};
  std::array<std::uint8_t, kBlockBytes> block{};
  DosSeek(handle, kKeyBlockOffset);
  // Read through the layer, so the bytes arrive deciphered under the present context. The column
  // order is undone next, and only then can the check be computed.
  if (ReadDbFile(handle, kBlockBytes, stored.data()) != kBlockBytes) return false;
  UnscrambleBlock(stored.data(), block.data(), kBlockBytes);
  if (!VerifyBlock(block.data())) return false;
  // The place is one byte, so the record always lies inside bytes 0-507.
  static_assert(255 + kKeyRecordSize <= kPlaceByte);
  KeyRecordBytes record{};
  // The byte at 508 says where the record starts: a value of 255 takes bytes 255 to 320.
  std::copy_n(block.begin() + block[kPlaceByte], kKeyRecordSize, record.begin());
  if (record[0] > kKindBlockAndKeystream || context == nullptr) return false;
  *context = DeriveKeyArea(record);
  InvalidateReadBlock();
  return true;
}

// Alternates between the cached block for partial pieces and direct reads for whole blocks. From
// position 500 with n = 1600, it takes 12 bytes from block 0, 1536 directly from offset 512, and
// 52 from the block at 2048. In an enciphered file, a block cut short by the end of the file
// delivers none of its bytes.
std::uint32_t ReadDbFile(FileHandle handle, std::uint32_t n, void* buffer) {
  if (n == 0) return 0;
  CipherContext* context = EncipheringContext(handle);
  if (context == nullptr) return DosRead(handle, n, buffer);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t position = DosTell(handle);
  std::uint32_t delivered = 0;
  while (delivered < n) {
    const std::uint32_t in_block = position % kBlockBytes;
    const std::uint32_t wanted = n - delivered;
    std::uint32_t got = 0;
    if (in_block == 0 && wanted >= kBlockBytes) {
      const std::uint32_t whole = wanted - wanted % kBlockBytes;
      got = ReadWholeBlocks(handle, *context, out + delivered, position, whole);
      delivered += got;
      position += got;
      if (got < whole) break;
      continue;
    }
    if (!LoadReadBlock(handle, *context, position - in_block)) break;
    got = std::min<std::uint32_t>(kBlockBytes - in_block, wanted);
    std::memcpy(out + delivered, State().read_block.bytes.data() + in_block, got);
    delivered += got;
    position += got;
  }
  // Blocks are fetched whole even when part of one is wanted, so the file position is set again
  // from the bytes delivered.
  DosSeek(handle, position);
  return delivered;
}

std::uint32_t WriteDbFile(FileHandle handle, std::uint32_t n, std::uint8_t* buffer) {
  if (n == 0) return 0;
  if (CipherContext* context = EncipheringContext(handle)) {
    // The keystream starts afresh at the current position, while reads decipher from block
    // boundaries. An enciphered write must therefore begin at a multiple of 512 to be readable,
    // and the caller's buffer no longer holds plain text afterwards.
    context->EncipherForWrite(buffer, n, DosTell(handle));
  }
  return DosWrite(handle, n, buffer);
}

void InvalidateReadBlock() { State().read_block.handle = kNoHandle; }

void EncodePassword(FileHandle handle, PasswordBlock& block, std::size_t length) {
  const std::size_t end = UpperCasePassword(block);
  // The zero after the text always stays.
  const std::size_t fill_from = std::min(std::max(length, end + 1), kPasswordSize);
  FillRandom(block.data() + fill_from, kPasswordSize - fill_from);
  CipherPasswordBlock(handle, block);
  State().password_verified = true;
}

bool PasswordMatches(FileHandle handle, const std::uint8_t* stored, std::string_view candidate,
                     std::size_t length) {
  bool matches = false;
  // A length of 0 or above 64 never matches, so an empty stored form does not accept a candidate.
  if (length >= 1 && length <= kPasswordSize) {
    PasswordBlock work{};
    candidate = candidate.substr(0, candidate.find('\0'));
    std::copy_n(candidate.begin(), std::min(candidate.size(), kPasswordSize - 1), work.begin());
    UpperCasePassword(work);
    CipherPasswordBlock(handle, work);
    // Only length bytes are compared, because the filler after them is random. With the zero
    // counted in, a stored "ABC" of length 4 does not match "abcd", which differs at the fourth
    // byte.
    matches = std::memcmp(work.data(), stored, length) == 0;
  }
  // The candidate was encoded as EncodePassword does, which marks the flag.
  State().password_verified = true;
  return matches;
}

bool PasswordVerified() { return State().password_verified; }

void SetPasswordVerified(bool verified) { State().password_verified = verified; }

}  // namespace po::archiver
