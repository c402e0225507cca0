#pragma once
// The sink an item reader delivers into: the application's buffer, or a
// DOS file that the delivered bytes are appended to.

#include <cstdint>

#include "vim/vim_stream.h"

namespace po::vim {

class ItemSink : public VimStream {
 public:
  // A file is opened read-write (created first with `create`) and
  // positioned at its end.
  ItemSink(VimSession* session, const VimBufferDesc& desc, std::uint32_t size_to_use, bool create);

  // How many bytes the next put may take at data(): the block's room, no
  // more than what remains.
  std::uint32_t Space() const;
  // Takes the `count` bytes the reader put at data(), translated there from
  // the engine's character set first when `translate` is set: written to
  // the file, or kept in the buffer (data() moves on past them). A count
  // beyond Space() takes nothing and sets status 1; a short file write sets
  // status 1 and answers what was written.
  std::uint32_t PutBlock(std::uint32_t count, bool translate);
  // Points the sink at another descriptor: any memory descriptor, or a
  // file descriptor (with a size other than 0) when the sink already
  // writes an open file, which it then appends to. Anything else sets
  // status 1.
  void RetargetSink(const VimBufferDesc& desc);
};

}  // namespace po::vim
