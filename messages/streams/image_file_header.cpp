/*
 * Builds an image file header in a zeroed byte array, storing each word low byte first.
 * MakeImageFileHeader starts from the eight bytes of ImageHeaderLead, adds its fixed words and two
 * bytes taken from its arguments, and appends the colour table only for the kinds HasColourTable
 * accepts.
 */
#include "messages/streams/image_file_header.h"

namespace po {
namespace {

struct Colour {
  std::int16_t index;
  std::uint16_t red, green, blue;
};

// Index 0 is blue and index 1 black, as stored images expect.
constexpr Colour kColours[17] = {
    {-1, 0x0000, 0x0000, 0xAAAA}, {0, 0x0000, 0x0000, 0xAAAA},  {1, 0x0000, 0x0000, 0x0000},
    {2, 0x0000, 0xAAAA, 0x0000},  {3, 0x0000, 0xAAAA, 0xAAAA},  {4, 0xAAAA, 0x0000, 0x0000},
    {5, 0xAAAA, 0x0000, 0xAAAA},  {6, 0xAAAA, 0x5555, 0x0000},  {7, 0xAAAA, 0xAAAA, 0xAAAA},
    {8, 0x5555, 0x5555, 0x5555},  {9, 0x5555, 0x5555, 0xFFFF},  {10, 0x5555, 0xFFFF, 0x5555},
    {11, 0x5555, 0xFFFF, 0xFFFF}, {12, 0xFFFF, 0x5555, 0x5555}, {13, 0xFFFF, 0x5555, 0xFFFF},
    {14, 0xFFFF, 0xFFFF, 0x5555}, {15, 0xFFFF, 0xFFFF, 0xFFFF},
};

void PutWord(ImageFileHeader& h, std::size_t at, std::uint16_t v) {
  h[at] = static_cast<std::uint8_t>(v & 0xFF);
  h[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

bool HasColourTable(std::uint8_t kind) {
  return kind == 4 || kind == 6 || kind == 7 || kind == 14 || kind == 16 || kind == 18;
}

}  // namespace

ImageFileHeader ImageHeaderLead() {
  ImageFileHeader h{};
  h[0] = 0;
  h[1] = 1;
  PutWord(h, 2, 0x8190);
  PutWord(h, 4, 0x938E);
  PutWord(h, 6, static_cast<std::uint16_t>(kImageHeaderBody));
  return h;
}

ImageFileHeader MakeImageFileHeader(std::uint16_t kind, std::uint16_t class_word) {
  ImageFileHeader h = ImageHeaderLead();
  PutWord(h, 8, 1);
  PutWord(h, 10, 8);
  PutWord(h, 12, static_cast<std::uint16_t>(kImageFileHeaderSize));
  PutWord(h, 20, 2);
  PutWord(h, 22, 162);
  h[24] = static_cast<std::uint8_t>(kind & 0xFF);
  h[25] = static_cast<std::uint8_t>(class_word & 0xFF);
  // The test uses the stored low byte, so a kind of 0x0104 counts as 4.
  if (HasColourTable(h[24])) {
    // The count must match the length of kColours. Count and entries take 2 + 17 * 8 = 138 bytes,
    // from offset 48 through 185.
    PutWord(h, 48, 17);
    std::size_t at = 50;
    for (const Colour& c : kColours) {
      // The index -1 of the first entry is stored as 0xFFFF.
      PutWord(h, at, static_cast<std::uint16_t>(c.index));
      PutWord(h, at + 2, c.red);
      PutWord(h, at + 4, c.green);
      PutWord(h, at + 6, c.blue);
      at += 8;
    }
  }
  return h;
}

}  // namespace po
