#pragma once
// A stored Macintosh file item presented as an AppleSingle version 2
// file: a header (the entry table and the data of the real name, icon,
// dates and Finder information entries), then the resource fork, then the
// data fork. The forks are read from the item's content streams as the
// produced file is read, at any position.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/engine_object.h"
#include "vim/buffer_desc.h"
#include "vim/vim_status.h"

namespace po {
class ItemStream;
}

namespace po::vim {

class ItemSink;

class AppleSingleImage {
 public:
  // Over the current item of `items`, an item list of an opened message
  // that stays open while the image is read: the data fork of a file
  // item, the resource fork and the information record. Without an
  // information record the item has no Macintosh data and the resource
  // fork is left out too.
  explicit AppleSingleImage(EngineObject* items);
  ~AppleSingleImage();
  AppleSingleImage(const AppleSingleImage&) = delete;
  AppleSingleImage& operator=(const AppleSingleImage&) = delete;

  // False when the information record could not be read whole; every read
  // then answers 8.
  bool has_header() const { return !header_.empty(); }
  // The whole produced file's length.
  std::uint32_t Size() const;
  const std::vector<std::uint8_t>& header() const { return header_; }

  // Up to `n` bytes of the produced file from `position` into `out`,
  // `*delivered` of them. 8 without a header; 1 when a fork gives fewer
  // bytes than its length promised.
  VimStatus ReadAt(std::uint32_t position, std::uint8_t* out, std::uint32_t n, std::uint32_t* delivered);

 private:
  struct Fork {
    ItemStream* stream = nullptr;
    std::uint32_t length = 0;
  };

  void BuildHeader(const std::string& title, const std::uint8_t* record);
  // Up to `n` bytes of a fork from `offset`; false when they fall short.
  static bool ReadFork(const Fork& fork, std::uint32_t offset, std::uint8_t* out, std::uint32_t n);

  Fork data_;
  Fork resource_;
  ItemStream* info_ = nullptr;
  std::vector<std::uint8_t> header_;
};

// Serves the produced file at the descriptor's position into `sink` (made
// over the same descriptor; a file destination's sink is made with the
// produced file's Size() as its size): as much as the sink takes. Then
// the descriptor's size is the number of bytes delivered and its position
// has moved on by it. 8 without a header, 27 when the sink takes less
// than it was handed, the sink's own status otherwise.
VimStatus ReadAppleSingle(VimBufferDesc& desc, ItemSink& sink, AppleSingleImage& image);

}  // namespace po::vim
