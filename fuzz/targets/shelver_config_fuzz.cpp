// SHELVER's own decoders of outside input: its resource file (the input is
// the file, written to a temporary file and loaded, then every text number
// of the loaded groups asked for) and its configuration file (the input as
// the text of TARNWICK.INI, asked for the sections and keys the program
// reads). The first input byte picks which.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archiver/ini_file.h"
#include "archiver/resource_file.h"
#include "fuzz/support/fuzz_input.h"

using namespace po;
using namespace po::archiver;

namespace {

const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/poresfuzz.XXXXXX";
    const int fd = mkstemp(templ.data());
    if (fd < 0) std::abort();
    close(fd);
    return templ;
  }();
  return path;
}

void LoadResourceFile(const std::uint8_t* data, std::size_t size) {
  std::FILE* out = std::fopen(ScratchPath().c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);
  ResourceFile resources;
  const int result = resources.Load(ScratchPath(), kShelverResourceKind);
  fuzz::Require(resources.loaded() == (result == resource_result::kLoaded), "loaded agrees with the result");
  for (std::uint32_t number = 0; number < 4 * 256 + 16; number += (number % 256 < 40 ? 1 : 37)) {
    (void)resources.Get(static_cast<std::uint16_t>(number));
  }
  (void)resources.Get(0xFFFF);
}

void ReadConfiguration(const std::uint8_t* data, std::size_t size) {
  IniFile ini;
  ini.SetText(std::string(reinterpret_cast<const char*>(data), size));
  for (const char* section : {"", "SHELVER", "shelver", "X"}) {
    for (const char* key : {"CMD", "cmd", "TEMP", "", "K"}) {
      std::size_t full = 0;
      for (std::size_t cut : {std::size_t{0}, std::size_t{5}, kMaxIniValue}) {
        const std::string value = ini.GetValue(section, key, "fallback", cut, &full);
        fuzz::Require(value.size() <= cut, "a value is cut to its size");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    ReadConfiguration(data + 1, size - 1);
  } else {
    LoadResourceFile(data + 1, size - 1);
  }
  return 0;
}
