// Opening a file that must be a plain file, and cutting a file back: what
// stands at the name and is not a plain file is refused and left as it is,
// without waiting on a pipe.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "tests/support/temp_dir.h"

namespace po {
namespace {

// The name is matched without regard to case, so "PLAIN" opens "plain". A link is refused even
// though it leads to a plain file, because the name itself must be one.
TEST(PosixPlainFileTest, OnlyPlainFilesOpen) {
  test::TempDir dir;
  dir.WriteFile("plain", "bytes");
  dir.WriteFile("target", "kept");
  ASSERT_EQ(::symlink(dir.File("target").c_str(), dir.File("link").c_str()), 0);
  std::filesystem::create_directory(dir.File("folder"));
  // Nobody holds the other end of this pipe, so an open that waited for a partner would hang the
  // test.
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  Env* env = PosixEnv();
  struct Case {
    const char* name;
    DosError expected;
  };
  const Case cases[] = {{"plain", kDosOk},
                        {"PLAIN", kDosOk},
                        {"link", kDosAccessDenied},
                        {"folder", kDosAccessDenied},
                        {"pipe", kDosAccessDenied},
                        {"missing", kDosFileNotFound}};
  for (const Case& c : cases) {
    FileHandle handle = kNoHandle;
    EXPECT_EQ(env->OpenPlainFile(dir.File(c.name), kOpenReadWrite, &handle), c.expected) << c.name;
    // A refused open must leave the handle at kNoHandle, so that a caller can tell from it whether
    // there is anything to close.
    EXPECT_EQ(handle != kNoHandle, c.expected == kDosOk) << c.name;
    if (handle != kNoHandle) env->Close(handle);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link")));
  std::uint32_t length = 0;
  FileHandle target = kNoHandle;
  ASSERT_EQ(env->Open(dir.File("target"), kOpenReadOnly, &target), kDosOk);
  ASSERT_EQ(env->Length(target, &length), kDosOk);
  // "kept" is still 4 bytes long, so the refused open did not cut the target through the link.
  EXPECT_EQ(length, 4u);
  env->Close(target);
}

TEST(PosixPlainFileTest, TruncateCutsBackOnly) {
  test::TempDir dir;
  dir.WriteFile("file", "0123456789");
  Env* env = PosixEnv();
  FileHandle handle = kNoHandle;
  ASSERT_EQ(env->OpenPlainFile(dir.File("file"), kOpenReadWrite, &handle), kDosOk);
  std::uint32_t length = 0;
  EXPECT_EQ(env->Truncate(handle, 4), kDosOk);
  ASSERT_EQ(env->Length(handle, &length), kDosOk);
  EXPECT_EQ(length, 4u);
  // Asking for more than the file holds succeeds and changes nothing: the length stays 4. A bare
  // ftruncate would have extended the file to 100 bytes.
  EXPECT_EQ(env->Truncate(handle, 100), kDosOk);
  ASSERT_EQ(env->Length(handle, &length), kDosOk);
  EXPECT_EQ(length, 4u);
  env->Close(handle);
}

}  // namespace
}  // namespace po
