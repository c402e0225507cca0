#pragma once
// Bitmaps of used slots: a two-level table of 32-bit words; slot
// 32 x (k - 1) + b + 1 is bit b (bit 0 the least significant) of word k.

#include <cstdint>

#include "archiver/files/db_file_object.h"

namespace po::archiver {

// Marks the lowest free slot used and returns its number (from 1); the
// bitmap grows as needed. The file must be locked.
std::int32_t AllocateBitmapSlot(DbFileObject& file, Dbp head);
// Clears the slot's bit (a word never made holds no set bit).
void FreeBitmapSlot(DbFileObject& file, Dbp head, std::int32_t slot);

}  // namespace po::archiver
