/*
 * Makes test pictures, codes them as PCX files or Group 3 data and reads PCX files back, so a test
 * can compare a result with a picture it knows. MakeBitmap gives the picture; PcxFile puts a
 * header before its coded runs, while Group3Lines sends alternating white and black runs through a
 * bit writer. The leftmost pixel is the top bit of its byte, and header words are stored low byte
 * first.
 */
#include "tests/messages/pcx_images.h"

#include "messages/streams/grp3_codes.h"

namespace po::test {
namespace {

void PutWord(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

std::uint32_t Word(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8);
}

bool Pixel(const std::string& line, std::uint32_t x) { return (static_cast<std::uint8_t>(line[x / 8]) >> (7 - x % 8)) & 1; }

class BitWriter {
 public:
  void Put(const char* bits) {
    for (; *bits != 0; ++bits) {
      current_ = static_cast<std::uint8_t>(current_ << 1 | (*bits - '0'));
      if (++count_ == 8) Pad();
    }
  }
  // Fills the byte with zero bits on the right and stores it: 001000 gives 0x20. After 8 bits the
  // shift is 0, so Put uses this for full bytes too.
  void Pad() {
    if (count_ == 0) return;
    out_.push_back(static_cast<char>(current_ << (8 - count_)));
    current_ = 0;
    count_ = 0;
  }
  std::string out_;

 private:
  std::uint8_t current_ = 0;
  int count_ = 0;
};

const char* CodeFor(std::span<const po::RunCode> table, std::uint32_t run) {
  for (const po::RunCode& c : table) {
    if (c.run == run) return c.bits;
  }
  return nullptr;
}

void PutRun(BitWriter& w, bool black, std::uint32_t run) {
  const auto table = black ? po::BlackRunCodes() : po::WhiteRunCodes();
  // Lengths from 64 up go out as make-up codes, then one terminating code follows even if it is 0:
  // 200 is sent as 192 and 8, 1728 as 1728 and 0.
  while (run >= 64) {
    const std::uint32_t make_up = std::min<std::uint32_t>(run / 64 * 64, 1728);
    w.Put(CodeFor(table, make_up));
    run -= make_up;
  }
  w.Put(CodeFor(table, run));
}

}  // namespace

Bitmap MakeBitmap(std::uint32_t width, std::uint32_t height, unsigned seed) {
  Bitmap b;
  b.width = width;
  b.bytes_per_line = (width + 7) / 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::string line(b.bytes_per_line, '\0');
    // Goes on to the end of the last byte so that the spare bits are white: at width 100 a line
    // has 13 bytes and pixels 100 to 103 are set.
    for (std::uint32_t x = 0; x < b.bytes_per_line * 8; ++x) {
      // Long runs of white with black bars and a few specks.
      const bool white = x >= width || ((x + y * seed) / (7 + seed % 13)) % 5 != 0 || (x * 31 + y) % 97 == 0;
      if (white) line[x / 8] = static_cast<char>(line[x / 8] | (0x80 >> (x % 8)));
    }
    b.lines.push_back(line);
  }
  return b;
}

std::string PcxHeaderBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_line,
                           std::uint8_t encoding, std::uint8_t doubling) {
  std::string h(128, '\0');
  h[0] = 10;
  h[1] = 5;
  h[2] = static_cast<char>(encoding);
  h[3] = 1;
  PutWord(h, 8, width - 1);
  PutWord(h, 10, height - 1);
  PutWord(h, 12, 200);
  PutWord(h, 14, 200);
  h[64] = static_cast<char>(doubling);
  h[65] = 1;
  PutWord(h, 66, bytes_per_line);
  return h;
}

std::string PcxRuns(const Bitmap& bitmap) {
  std::string out;
  for (const std::string& line : bitmap.lines) {
    for (std::size_t at = 0; at < line.size();) {
      std::size_t run = 1;
      while (at + run < line.size() && run < 63 && line[at + run] == line[at]) ++run;
      const auto byte = static_cast<std::uint8_t>(line[at]);
      // A byte of 0xC0 or more would be read as a count, so it needs one even when alone: 0xC5
      // becomes 0xC1 0xC5.
      if (run > 1 || byte >= 0xC0) out.push_back(static_cast<char>(0xC0 + run));
      out.push_back(static_cast<char>(byte));
      at += run;
    }
  }
  return out;
}

std::string PcxFile(const Bitmap& bitmap) {
  return PcxHeaderBytes(bitmap.width, static_cast<std::uint32_t>(bitmap.lines.size()), bitmap.bytes_per_line) +
         PcxRuns(bitmap);
}

bool DecodePcx(const std::string& file, Bitmap* bitmap) {
  if (file.size() < 128 || file[0] != 10 || file[2] != 1 || file[3] != 1 || file[65] != 1) return false;
  const std::uint32_t width = Word(file, 8) - Word(file, 4) + 1;
  const std::uint32_t height = Word(file, 10) - Word(file, 6) + 1;
  const std::uint32_t bytes = Word(file, 66);
  *bitmap = Bitmap{width, bytes, {}};
  std::size_t at = 128;
  std::string line;
  while (bitmap->lines.size() < height) {
    if (at >= file.size()) return false;
    const auto b = static_cast<std::uint8_t>(file[at++]);
    if (b >= 0xC0) {
      if (at >= file.size()) return false;
      line.append(b & 0x3F, file[at++]);
    } else {
      line.push_back(static_cast<char>(b));
    }
    // Lines are cut from the expanded bytes, so a run that crosses a line end is accepted here.
    while (line.size() >= bytes) {
      bitmap->lines.push_back(line.substr(0, bytes));
      line.erase(0, bytes);
    }
  }
  // Data left over after the last line makes the result false.
  return at == file.size();
}

std::string Group3Lines(const Bitmap& bitmap, std::uint32_t width) {
  BitWriter w;
  for (const std::string& line : bitmap.lines) {
    bool black = false;
    std::uint32_t x = 0;
    while (x < width) {
      // Colours alternate from white, so a line whose first pixel is black starts with a white run
      // of 0.
      std::uint32_t run = 0;
      while (x + run < width && Pixel(line, x + run) == !black) ++run;
      PutRun(w, black, run);
      x += run;
      black = !black;
    }
    w.Pad();
  }
  return w.out_;
}

}  // namespace po::test
