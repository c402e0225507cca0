#pragma once
// SnapFilter: exports an image item to a DOS file: the 190-byte file
// header (image_file_header.h), from the item's stored header stream
// (sub-stream -1, read plainly, at most 182 bytes after the first 8) or
// made up from its data stream, followed by the picture data as stored.
// Read mode 4 exports to the zero-terminated name in the buffer; Write
// does nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "messages/streams/filter.h"

namespace po {

class Seg;

class SnapFilter : public Filter {
 public:
  explicit SnapFilter(EngineObject* items);
  ~SnapFilter() override;

  std::int32_t Read(std::int32_t mode, std::uint32_t n, void* buffer) override;
  std::int32_t Write(std::int32_t, std::uint32_t, const void*) override { return -1; }

  // 0; -3 too little room for header and data (an existing file of the
  // name is left as it was); -1 no picture, a short write or a copy whose
  // length differs from the stream's.
  std::int32_t ExportToFile(const std::string& name);

 private:
  std::unique_ptr<Seg> streams_;
};

}  // namespace po
