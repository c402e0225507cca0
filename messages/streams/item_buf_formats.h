#pragma once
// The buffered stream formats of text, image, file and form items (the fax
// format is fax_buf.h). Every entry a writer makes carries the format's
// item type.
//
//   format   reading                          writing                    scrambled
//   TextBuf  2 body, 1 attributes, -1 raw     2 (attribute stream first   all but -1
//                                             when missing), 1, -1
//   ImageBuf 4 data, 0x14 header stream (a    refused                    no
//            made-up 182-byte one without)
//   FileBuf  8 / 0 body, 0x18 sub-stream 2     the same codes, class 0     yes
//            (256-byte blocks), 0x28 1, 0x48
//            3, 0x88 4
//   FormBuf  0x20 sub-stream 0, 0x21 1         the same, class 0           yes

#include <cstdint>

#include "messages/streams/image_file_header.h"
#include "messages/streams/item_buf.h"

namespace po {

class TextBuf : public ItemBuf {
 public:
  using ItemBuf::ItemBuf;
  std::int16_t Open(std::int32_t code, std::uint16_t flags) override;

 protected:
  std::uint8_t* FindEntry(std::int32_t code) override;
};

class ImageBuf : public ItemBuf {
 public:
  using ItemBuf::ItemBuf;
  std::int16_t Open(std::int32_t code, std::uint16_t flags) override;

 protected:
  std::uint32_t ReadBlock(std::uint32_t n, std::uint8_t* block) override;
  std::uint8_t* FindEntry(std::int32_t code) override;
  std::uint32_t MissingStreamSize() const override { return code_ == 0x14 ? kImageHeaderBody : 0; }

 private:
  bool synthesized_ = false;
  std::uint32_t synthesized_read_ = 0;
  ImageFileHeader made_up_{};
};

class FileBuf : public ItemBuf {
 public:
  // Code 0x18 always moves 256-byte blocks.
  FileBuf(Seg* streams, std::uint16_t block_size, std::int32_t code);
  std::int16_t Open(std::int32_t code, std::uint16_t flags) override;

 protected:
  std::uint8_t* FindEntry(std::int32_t code) override;
};

class FormBuf : public ItemBuf {
 public:
  using ItemBuf::ItemBuf;
  std::int16_t Open(std::int32_t code, std::uint16_t flags) override;

 protected:
  std::uint8_t* FindEntry(std::int32_t code) override;
};

}  // namespace po
