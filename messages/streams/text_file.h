#pragma once
// TextFile: moves a whole content stream of an item between the message
// and a DOS file, over the item's raw stream (TextItem). Export of a file
// item's body (mode 8) turns stored text (stored_text.h) into DOS text.
//
// Read modes: 0x20 / 0x40 the class word of sub-stream 0 / 1 into a 16-bit
// buffer; -1, 1, 2, 8, 10 export to the DOS file named by the buffer (2 the
// body, 10 the body bytes unconverted). Write modes: 0x20 / 0x40 set the
// class word; -1, 1, 2, 8 import the named file (2 stops at a 0x1A).

#include <cstdint>
#include <string>

#include "messages/streams/filter.h"

namespace po {

class TextItem;

class TextFile : public Filter {
 public:
  explicit TextFile(TextItem* inner);

  std::int32_t Read(std::int32_t mode, std::uint32_t n, void* buffer) override;
  std::int32_t Write(std::int32_t mode, std::uint32_t n, const void* buffer) override;

  // 0, -16 no such stream, -3 too little room (nothing written), -1.
  std::int32_t ExportToFile(std::int32_t mode, const std::string& name);
  // 0, -3 too little room, -1 (the file cannot be read, or the stream
  // cannot be written whole).
  std::int32_t ImportFile(std::int32_t mode, const std::string& name);
  // True when the item's first stream begins with the stored-text mark.
  bool IsStoredText();

 private:
  // The stream a code names: 8 the item's first, 2 sub-stream 0, any other
  // the sub-stream of that number; made current, or null.
  std::uint8_t* FindEntry(std::int32_t code);
  std::int32_t ClassWord(std::int32_t mode, void* buffer, bool set);
  std::int32_t CopyOut(std::int32_t code, const std::string& name, std::uint32_t length);
  // Converts the first stream, read from after its mark, into the file.
  bool ExportText(const std::string& name);

  TextItem* item_;
};

}  // namespace po
