#pragma once
// A test fixture around one blank post office in a fresh directory: the
// environment is a FaultEnv over the POSIX one with a pinned clock (retry
// waits cost nothing), and sessions on the directory are made on request.

#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <string>

#include "engine/base/engine_error.h"
#include "engine/session/session.h"
#include "platform/fault_env.h"
#include "tests/support/fatal_code.h"
#include "tests/support/post_office_builder.h"
#include "tests/support/temp_dir.h"

namespace po::test {

// The name FatalCode had here first; kept for the tests that use it.
inline EngineError FatalCodeOf(const std::function<void()>& body) { return FatalCode(body); }

class PostOfficeTest : public ::testing::Test {
 protected:
  PostOfficeTest();
  ~PostOfficeTest() override;

  // Writes the blank post office (and installs its root key).
  void Build(PostOfficeSetup setup = {});
  // A session on the directory (nothing opened).
  std::unique_ptr<Session> NewSession(std::uint16_t client_version = 0);
  // A session whose post office opened with 0.
  std::unique_ptr<Session> OpenedSession(std::uint16_t client_version = 0);
  // The content of nfterror.log ("" when it does not exist).
  std::string ErrorLog() const;

  TempDir dir_;
  FaultEnv faults_;
  ScopedEnv scoped_env_;
  std::unique_ptr<PostOfficeBuilder> builder_;
};

}  // namespace po::test
