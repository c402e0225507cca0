#pragma once
// The archiver's cipher layer: three cipher contexts bound to DOS handles
// by file (0 the post office file, 1 the message database, 2 the open
// mailbox file), the key block read, block-aligned reads through one shared
// read block, enciphered writes and the stored password form.
//
// Key hierarchy: context 0 is derived from the root key record and then
// from the post office file's key block; contexts 1 and 2 are derived from
// context 0 as it stands when their file is bound, so the post office file
// must be bound (and its key block read) first. A source of kind 0 keys
// nothing: the file is plain.

#include <array>
#include <cstdint>
#include <string_view>

#include "archiver/cipher/cipher_context.h"
#include "platform/env.h"

namespace po::archiver {

inline constexpr int kPostOfficeContext = 0;
inline constexpr int kMessageContext = 1;
inline constexpr int kMailboxContext = 2;
inline constexpr std::size_t kPasswordSize = 64;
using PasswordBlock = std::array<std::uint8_t, kPasswordSize>;

// The root key record every post office file is keyed from (see
// root_key_loader.h). Until one is installed the root is of kind 0.
void InstallRootKeyRecord(const KeyRecordBytes& record);

// The context for a database file by its file number: 0 for the post
// office file, 2 for a mailbox file.
int ContextForFile(std::int32_t file_number);

// Binds the handle to its file's context, then (unless the file is being
// created, or its source keys nothing) reads the key block; a key block
// that cannot be read or fails its check leaves the file plain.
void SelectFileCipher(FileHandle handle, std::int32_t file_number, bool creating);
// Binds the message database handle to context 1 (kind forced to 2).
void MessageFileCipher(FileHandle handle);
// Derives context `index` from its source and binds the handle to it.
void SetCipherContext(FileHandle handle, int index);
// The context bound to the handle, or null.
CipherContext* FindCipherContext(FileHandle handle);
// A reopened file's new handle takes over its context, not derived again.
void RebindCipherHandle(std::int32_t file_number, FileHandle handle);
void RebindMessageHandle(FileHandle handle);
void UnbindCipherHandle(FileHandle handle);
void ClearCipherHandles();
// The layer as at the start of a run: no bindings, no root key record, no
// read block, no password used.
void ResetCipherLayer();

// Reads and checks the key block (page 1) of the handle's file and derives
// the handle's context from the key record in it; false when the block is
// short, fails its check or holds a kind this program does not know.
bool ReadKeyBlock(FileHandle handle);

// Reads n bytes at the file's position. An enciphered file is read in the
// 512-byte blocks it was written in: a part block comes from the shared
// read block, whole blocks are read and deciphered in place. The file is
// left just after the bytes delivered; returns their count.
std::uint32_t ReadDbFile(FileHandle handle, std::uint32_t n, void* buffer);
// Enciphers the caller's buffer in place (when the handle's context
// enciphers) and writes it; returns the count written.
std::uint32_t WriteDbFile(FileHandle handle, std::uint32_t n, std::uint8_t* buffer);
// Forgets the read block (after any write or lock, or a handle's close).
void InvalidateReadBlock();

// The stored password form: the text upper-cased (a to z), its zero, the
// bytes from `length` (the text's length + 1) to 64 filled with random
// values, enciphered with the keystream of position 0 when the handle's
// context is of kind 1. Marks that a password has been used this run.
void EncodePassword(FileHandle handle, PasswordBlock& block, std::size_t length);
// True when the candidate, encoded the same way, equals the first `length`
// bytes of the stored form (so letters compare without regard to case).
bool PasswordMatches(FileHandle handle, const std::uint8_t* stored, std::string_view candidate,
                     std::size_t length);
// Set once a password has been encoded or compared in this run.
bool PasswordVerified();
// Sets or clears the flag (a log-in that needs no password, and the update
// of the failure count, which holds it set while it runs).
void SetPasswordVerified(bool verified);

}  // namespace po::archiver
