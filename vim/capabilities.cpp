/*
 * Answers capability queries from two sources: a fixed table of numbers with their widths, and the
 * configured mail system name for the one selector whose answer is text. The name's selector is
 * tried first, then the table is searched. The buffer's size is checked before anything is
 * written, so a refused call leaves the buffer untouched.
 */
#include "vim/capabilities.h"

#include <cstring>

#include "vim/configured_names.h"

namespace po::vim {
namespace {

struct NumberAnswer {
  std::uint32_t selector;
  std::uint8_t width;  // 2 or 4 bytes
  std::uint32_t value;
};

constexpr NumberAnswer kNumberAnswers[] = {
    {5, 2, 1},    {17, 2, 1},  {18, 2, 1},   {54, 2, 1},     {64, 2, 1},   {68, 2, 1},    {69, 2, 1},
    {3, 2, 0},    {8, 2, 0},   {16, 2, 0},   {24, 2, 0},     {25, 2, 0},   {41, 2, 0},    {44, 2, 0},
    {65, 2, 0},   {84, 2, 0},  {99, 2, 0},   {7, 4, 61},     {39, 4, 61},  {51, 4, 61},   {70, 4, 61},
    {90, 4, 61},  {270, 4, 61}, {31, 4, 96}, {46, 4, 60},    {47, 4, 20480}, {48, 4, 0},  {80, 4, 95},
    {105, 4, 95}, {106, 4, 100}, {271, 4, 11}, {272, 4, 200},
};

const NumberAnswer* FindNumberAnswer(std::uint32_t selector) {
  for (const NumberAnswer& answer : kNumberAnswers) {
    if (answer.selector == selector) return &answer;
  }
  return nullptr;
}

}  // namespace

VimStatus QueryCapability(std::uint32_t selector, std::uint16_t size, void* buffer) {
  if (selector == kMailSystemNameCapability) {
    const char* name = ConfiguredNameText(ConfiguredName::kMailSystem);
    const std::size_t length = std::strlen(name);
    // The terminating zero needs a byte too: the 8 characters of TARNWICK need a size of 9, and a
    // size of 8 is refused.
    if (size <= length) return MakeVimStatus(status::kBufferTooSmall);
    std::memcpy(buffer, name, length + 1);
    return MakeVimStatus(status::kSuccess);
  }
  const NumberAnswer* answer = FindNumberAnswer(selector);
  if (answer == nullptr) return MakeVimStatus(status::kUnknownSelector);
  if (size < answer->width) return MakeVimStatus(status::kBadArgument);
  if (answer->width == 2) {
    // Narrowing first makes the copy the right two bytes whatever the machine's byte order.
    const auto value = static_cast<std::uint16_t>(answer->value);
    std::memcpy(buffer, &value, sizeof value);
  } else {
    std::memcpy(buffer, &answer->value, sizeof answer->value);
  }
  return MakeVimStatus(status::kSuccess);
}

}  // namespace po::vim
