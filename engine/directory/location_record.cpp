/*
 * Converts a location record between its stored little-endian bytes and the struct one field at a
 * time, so neither the host's byte order nor struct padding reaches the file.
 */
#include "engine/directory/location_record.h"

#include <algorithm>

#include "engine/base/byte_order.h"

namespace po {
namespace {

constexpr std::size_t kAddressLength = 0;
constexpr std::size_t kAddress = 2;
constexpr std::size_t kLinkedNumber = 6;
constexpr std::size_t kExchangeSetting = 10;

}  // namespace

LocationRecord LocationRecord::Decode(const std::uint8_t* bytes) {
  LocationRecord r;
  r.address_length = LoadLe16(bytes + kAddressLength);
  r.address = LoadLe32(bytes + kAddress);
  // Read as signed, so that a stored negative number fails IsLinked.
  r.linked_number = LoadLeSigned32(bytes + kLinkedNumber);
  r.exchange_setting = LoadLe16(bytes + kExchangeSetting);
  return r;
}

void LocationRecord::Encode(std::uint8_t* bytes) const {
  // No store below touches bytes 12 to 21, so this fill alone gives them their value.
  std::fill_n(bytes, kSize, std::uint8_t{0});
  StoreLe16(bytes + kAddressLength, address_length);
  StoreLe32(bytes + kAddress, address);
  StoreLe32(bytes + kLinkedNumber, static_cast<std::uint32_t>(linked_number));
  StoreLe16(bytes + kExchangeSetting, exchange_setting);
}

}  // namespace po
