#pragma once
// A builder post office for the VIM calls, with the library initialised
// (from the vimmsg.ri beside the test program) and put back as at program
// start when the test ends. The post office HEADOFFICE (password "Secret")
// holds the local users John Smith (the administrator) and Ann Brown, the
// post office entry FAROFFICE and a user whose name holds the cent sign
// of code page 437 (0x9B); every password but the post office's is "pw",
// FAROFFICE's "farpw".

#include <gtest/gtest.h>

#include <string>

#include "tests/support/directory_fixture.h"
#include "vim/vim.h"
#include "vim/vim_session.h"

namespace po::vim {

inline constexpr std::uint32_t kVersion = 100;
inline constexpr std::uint32_t kCodePage437 = 17;
inline constexpr char kCentUser437[] = "Cent\x9B";

// A status of the VIM layer, for comparisons.
constexpr VimStatus St(std::uint16_t code, EngineError engine_code = 0) { return MakeVimStatus(code, engine_code); }

class VimSessionTest : public ::testing::Test {
 protected:
  VimSessionTest();
  ~VimSessionTest() override;

  const char* path() const { return fixture_.directory().c_str(); }
  // A session logged in with status 0.
  VimHandle Open(const char* name, const char* password, std::uint32_t charset = kCodePage437);
  // The object behind a live session handle.
  static VimSession* SessionOf(VimHandle handle);
  // The address text of the entity name of `session`.
  static std::string EntityName(VimHandle session);

  po::test::DirectoryFixture fixture_;
};

}  // namespace po::vim
