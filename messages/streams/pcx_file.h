#pragma once
// PCXFile: a fax item's picture as a standard 1-bit PCX file. Stored fax
// content is a 128-byte PCX header followed by PCX run-length data
// (encoding 1) or by one-dimensional Group 3 data (encoding 3); a header
// byte 64 that is not 0 asks for every line to be given twice. The filter
// rewrites the header for what it hands out (encoding 1, whole bytes per
// line, doubled height) and codes Group 3 lines as PCX runs on the way.
//
// Read modes (the buffer is the caller's area, or for 3 and 12 the
// zero-terminated DOS file name):
//   1  one bitmap line (after the header was handed out): its bytes, at
//      most n; 0 at the end
//   3  export as a PCX file: 0, -1, -3 (short write), -4 (refused header)
//   7  the rewritten header (128 bytes), once
//   9  a PCX file in pieces: the header (n >= 128), then 4,096-byte pieces
//      of run-length data and the last rest (n must take it); 0 after
//   11 the line-doubling flag as a 16-bit word; -1
//   12 raw export: the stored Group 3 data without a header, or for PCX
//      data the same file as mode 3
// Write mode 16 imports the named PCX file into the item (0, -1, -3, -4).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messages/streams/filter.h"
#include "messages/streams/pcx_header.h"

namespace po {

class FaxDecrypt;
class Grp3Decode;
class Seg;

// The largest bytes per line the 8,192-byte gathering buffer takes: 4,096
// bytes handed out plus one pass of a coded line (at most twice its bytes,
// twice that again when doubled).
inline constexpr std::uint32_t kMaxPcxLineBytes = 1024;
inline constexpr std::uint32_t kPcxPiece = 4096;

class PCXFile : public Filter {
 public:
  // Over the current item of `items`, with a reader of its own.
  explicit PCXFile(EngineObject* items);
  // Over `streams`, which stays the caller's.
  explicit PCXFile(Seg* streams);
  ~PCXFile() override;

  std::int32_t Read(std::int32_t mode, std::uint32_t n, void* buffer) override;
  std::int32_t Write(std::int32_t mode, std::uint32_t n, const void* buffer) override;

  // Reads and rewrites the stored header once: 0, -1 when it cannot be
  // read or Group 3 data holds no line, -4 when it cannot be used (maxima
  // below minima, bytes per line beyond the buffers, a doubled height past
  // 65,535). The height of Group 3 data is the lines that decode.
  std::int32_t ReadHeader();
  std::int32_t ExportPcx(const std::string& name);
  std::int32_t ExportRaw(const std::string& name);
  std::int32_t ImportPcx(const std::string& name);
  FaxDecrypt& reader() { return *reader_; }

 private:
  // Adds one coded line (twice when doubled) to the buffer; false when the
  // lines have ended.
  bool GatherLine();
  // The Group 3 lines that decode, at most `most`.
  std::uint32_t CountGroup3Lines(const PcxHeader& header, std::uint32_t most);
  std::int32_t NextChunk(std::uint32_t n, std::uint8_t* out);
  std::int32_t HandOutHeader(std::uint8_t* out);
  std::int32_t BitmapLine(std::uint32_t n, std::uint8_t* out);
  std::uint32_t StoredLength();

  std::unique_ptr<FaxDecrypt> reader_;
  std::vector<std::uint8_t> buffer_;
  std::uint32_t fill_ = 0;
  int state_ = 0;
  bool doubling_ = false;
  bool group3_ = false;
  bool lines_ended_ = false;
  std::uint32_t lines_ = 0;  // coded lines gathered (each once)
  std::optional<PcxHeader> header_;
  std::unique_ptr<Grp3Decode> decoder_;
  std::unique_ptr<Filter> line_source_;
};

}  // namespace po
