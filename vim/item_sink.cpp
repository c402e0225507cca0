/*
 * Takes delivered bytes in blocks: a caller asks Space, fills at most that much at data() and
 * calls PutBlock, which translates the bytes in place and then appends them to the file or steps
 * past them in memory.
 */
#include "vim/item_sink.h"

#include <algorithm>

#include "vim/charset.h"

namespace po::vim {

ItemSink::ItemSink(VimSession* session, const VimBufferDesc& desc, std::uint32_t size_to_use, bool create)
    : VimStream(session, desc, size_to_use, create, StreamAccess::kWrite) {
  if (file_mode() && healthy()) SeekFileEnd();
}

std::uint32_t ItemSink::Space() const { return healthy() ? std::min(block_size_, remaining_) : 0; }

std::uint32_t ItemSink::PutBlock(std::uint32_t count, bool translate) {
  if (!healthy()) return 0;
  if (count > Space()) {
    Fail(status::kFailure);
    return 0;
  }
  if (translate && count > 0) FromEngineCharset(data_, data_, count);
  if (file_mode()) {
    std::int32_t put = count == 0 ? 0 : WritePlainFile(file(), data_, count);
    // With count 100 and put 60, status 1 is set, remaining_ falls by 60 and 60 is answered; a
    // negative put counts as 0.
    if (put < static_cast<std::int32_t>(count)) {
      Fail(status::kFailure);
      count = put > 0 ? static_cast<std::uint32_t>(put) : 0;
    }
  } else {
    // Only memory moves on; a file's block is filled again from its start.
    data_ += count;
  }
  remaining_ -= count;
  return count;
}

void ItemSink::RetargetSink(const VimBufferDesc& desc) {
  if (desc.buffer != nullptr) {
    UseMemory(desc);
    return;
  }
  if (!file_mode() || file() == nullptr || desc.size == 0) {
    Fail(status::kFailure);
    return;
  }
  if (!SeekFileEnd()) return;
  data_ = buffer();
  block_size_ = kFileBlock;
  remaining_ = desc.size;
}

}  // namespace po::vim
