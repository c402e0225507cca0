/*
 * Sets up the common state of a content stream over either the caller's memory or an opened file.
 * The constructor picks the mode and records a failure in the status, which derived streams must
 * check before moving data. Both modes fill the same data pointer, block size and remaining count;
 * the destructor closes the file.
 */
#include "vim/vim_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/env.h"

namespace po::vim {
namespace {

constexpr int kCreate = 0x80;

File* OpenNamedFile(const char* name, StreamAccess access, bool create) {
  int mode = access == StreamAccess::kRead ? kOpenReadOnly : kOpenReadWrite;
  if (create && access == StreamAccess::kWrite) mode |= kCreate;
  return OpenPlainFile(nullptr, NameBlock(name).c_str(), mode);
}

}  // namespace

std::string NameBlock(const char* name) {
  std::string block(7, '\0');
  // The length must fit one byte, hence the cap at 255; "A.TXT" gives six zeros, a 5, then the
  // text.
  block[6] = static_cast<char>(std::min<std::size_t>(std::strlen(name), 255));
  block += name;
  return block;
}

VimStream::VimStream(VimSession* session, const VimBufferDesc& desc, std::uint32_t size_to_use, bool create,
                     StreamAccess access)
    : session_(session) {
  if (desc.buffer != nullptr) {
    UseMemory(desc);
    return;
  }
  file_mode_ = true;
  data_ = buffer_.data();
  block_size_ = kFileBlock;
  // The file's real length is not consulted here.
  remaining_ = desc.size != 0 ? desc.size : size_to_use;
  if (desc.file_name == nullptr || std::strlen(desc.file_name) > kLongestFileName) {
    Fail(status::kBadArgument);
    return;
  }
  file_ = OpenNamedFile(desc.file_name, access, create);
  if (file_ == nullptr) Fail(status::kOpenFailure);
}

VimStream::~VimStream() { ClosePlainFile(file_); }

void VimStream::UseMemory(const VimBufferDesc& desc) {
  file_mode_ = false;
  data_ = static_cast<std::uint8_t*>(desc.buffer);
  // Only the block is capped: a size of 70000 gives blocks of 65535 with 70000 remaining.
  block_size_ = std::min(desc.size, kLargestMemoryBlock);
  remaining_ = desc.size;
}

bool VimStream::SeekFile(std::uint32_t offset) {
  // Offsets above 0x7FFFFFFF would turn negative in the signed cast, so they fail before any seek.
  if (offset <= 0x7FFFFFFFu && SeekPlainFile(file_, static_cast<std::int32_t>(offset), 0) == offset) return true;
  Fail(status::kFailure);
  return false;
}

bool VimStream::SeekFileEnd() {
  std::uint32_t length = PlainFileLength(file_);
  if (file_ != nullptr && SeekPlainFile(file_, 0, 2) == length) return true;
  Fail(status::kFailure);
  return false;
}

std::uint32_t FileLength(VimSession*, const char* name) {
  if (name == nullptr || std::strlen(name) > VimStream::kLongestFileName) return 0;
  File* file = OpenNamedFile(name, StreamAccess::kRead, false);
  std::uint32_t length = PlainFileLength(file);
  ClosePlainFile(file);
  return length;
}

const std::uint8_t* FindFirstOf(const std::uint8_t* bytes, const char* set, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // Zero bytes are skipped first because strchr would match them against the set's own
    // terminator.
    if (bytes[i] != 0 && std::strchr(set, bytes[i]) != nullptr) return bytes + i;
  }
  return nullptr;
}

}  // namespace po::vim
