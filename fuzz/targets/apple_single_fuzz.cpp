// The AppleSingle reading of the Macintosh file import on any file: it
// answers 0, 1 or 24; an accepted file's forks lie inside it, its real
// name is bounded, and a file without an icon gets the default one.

#include <cstdint>
#include <string_view>

#include "fuzz/support/fuzz_input.h"
#include "vim/applesingle/apple_single_decode.h"

using namespace po;
using namespace po::vim;

namespace {

bool Inside(const ByteRange& range, std::size_t size) {
  return std::uint64_t{range.offset} + range.length <= size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MemoryAppleSingleFile file(bytes);
  AppleSingleContents contents;
  const std::uint16_t status = DecodeAppleSingle(file, &contents);
  fuzz::Require(status == 0 || status == 1 || status == 24, "a status of 0, 1 or 24");
  if (status != 0) return 0;
  fuzz::Require(contents.version == 1 || contents.version == 2, "version 1 or 2");
  fuzz::Require(Inside(contents.data_fork, size) && Inside(contents.resource_fork, size), "forks inside the file");
  fuzz::Require(contents.real_name.size() <= kLongestRealName, "the real name is bounded");
  fuzz::Require(contents.has_icon || contents.info.icon == apple_single::DefaultDocumentIcon(),
                "a file without an icon gets the default one");
  return 0;
}
