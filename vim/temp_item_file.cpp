#include "vim/temp_item_file.h"

#include <cstdio>
#include <cstring>

#include "platform/env.h"

namespace po::vim {
namespace {

// The numbers have four digits, so the name always fills the buffer
// exactly; a wider one would be cut, never overrun.
void FormatName(char (&name)[kTempItemNameSize], std::int32_t number) {
  char text[32];
  std::snprintf(text, sizeof text, "vim%05ld.tmp", static_cast<long>(number));
  std::memcpy(name, text, sizeof name - 1);
  name[sizeof name - 1] = 0;
}

}  // namespace

int CreateTempItemFile(char (&name)[kTempItemNameSize], std::int32_t* number) {
  Env* env = CurrentEnv();
  for (std::int32_t n = kFirstTempItemNumber; n <= kLastTempItemNumber; ++n) {
    FormatName(name, n);
    FileHandle handle = kNoHandle;
    if (env->CreatePrivateNew(name, &handle) != kDosOk) continue;
    env->Close(handle);
    *number = n;
    return 0;
  }
  return 1;
}

DosError DeleteTempItemFile(std::int32_t number) {
  char name[kTempItemNameSize];
  FormatName(name, number);
  return CurrentEnv()->Delete(name);
}

}  // namespace po::vim
