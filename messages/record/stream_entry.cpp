/*
 * Reads and writes entry values byte-wise in the record's own buffer, so a view is valid only
 * while that buffer stays in place.
 */
#include "messages/record/stream_entry.h"

#include "engine/base/byte_order.h"

namespace po {

std::uint16_t StreamEntry::Word(std::uint32_t at) const { return LoadLe16(field_ + at); }
std::uint32_t StreamEntry::Long(std::uint32_t at) const { return LoadLe32(field_ + at); }
void StreamEntry::SetWord(std::uint32_t at, std::uint16_t v) { StoreLe16(field_ + at, v); }
void StreamEntry::SetLong(std::uint32_t at, std::uint32_t v) { StoreLe32(field_ + at, v); }

}  // namespace po
