#include "vim/entry_position.h"

#include <array>

#include "engine/base/text_helpers.h"
#include "vim/message_reference.h"

namespace po::vim {
namespace {

constexpr AttributeCode kSortName = MakeAttribute(kAttrText, 3);

// The name's place among 27 x 27 + a few letter pairs: the first letter
// picks the high part (0 for what sorts before A, 1 to 26 for the letters,
// 27 after Z), the second refines it. Bytes count as unsigned (0 to 255).
std::uint32_t LetterPairRank(unsigned char c1, unsigned char c2) {
  std::uint32_t high = 0;
  std::uint32_t low = 0;
  if (c1 <= 0x40) {
    low = 27u * c1 / 65;
  } else if (c1 <= 'Z') {
    high = c1 - 64u;
    if (c2 <= 0x40) {
      low = 0;
    } else if (c2 <= 'Z') {
      low = c2 - 64u;
    } else {
      low = 27;
    }
  } else {
    high = 27;
    low = 27u * (c1 - 90u) / 165;
  }
  return high * 26 + low;
}

std::uint32_t DirectoryEstimate(EngineObject* directory, std::uint32_t count) {
  std::array<char, 128> name{};
  if (GetAttribute(directory, kSortName, name.data(), name.size()) != err::kOk) name[0] = 0;
  name.back() = 0;
  auto c1 = AsciiUpper(static_cast<unsigned char>(name[0]));
  auto c2 = c1 == 0 ? static_cast<unsigned char>(0) : AsciiUpper(static_cast<unsigned char>(name[1]));
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) * LetterPairRank(c1, c2) / 731);
}

std::uint32_t WalkedPosition(EngineObject* list, std::uint32_t id, std::uint32_t count) {
  std::uint32_t position = 0;
  for (std::uint32_t at = FirstEntry(list); at != 0 && position < count; at = NextEntry(list), ++position) {
    if (at == id) return position;
  }
  return 0;
}

}  // namespace

std::uint32_t EstimateEntryPosition(std::uint32_t id, EngineObject* list) {
  std::uint32_t count = CountEntries(list);
  std::uint32_t position = 0;
  if (FirstEntry(list) == id) {
    position = 0;
  } else if (LastEntry(list) == id) {
    position = count - 1;
  } else if (GetObjectType(list) == object_type::kDirectory) {
    PositionOnId(list, id);
    position = DirectoryEstimate(list, count);
  } else {
    position = WalkedPosition(list, id, count);
  }
  PositionOnId(list, id);
  return position;
}

}  // namespace po::vim
