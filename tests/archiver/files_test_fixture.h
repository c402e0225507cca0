#pragma once
// A fixture for the archiver's engine: a fresh directory with a post office
// written by the test builder, the fault-injecting environment with a
// pinned clock (retry waits cost nothing), the error-log texts the program
// itself uses (from the built SHELVER.RI), and a way out that throws instead
// of ending the test program, so that a fatal end can be looked at.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archiver/cipher/cipher_context.h"
#include "archiver/files/db_file_object.h"
#include "archiver/resource_texts.h"
#include "engine/files/key_record.h"
#include "platform/fault_env.h"
#include "tests/support/post_office_builder.h"
#include "tests/support/temp_dir.h"

namespace po::archiver::test {

// Thrown by the fixture's way out.
struct QuitCalled {
  int code;
};

// How a body ended: the exit code (-1 when it returned) and what it printed.
struct Ending {
  int code = -1;
  std::string text;
};

// The archiver's form of an engine key record.
KeyRecordBytes ArchiverRecord(const KeyRecord& record);

class ArchiverTest : public ::testing::Test {
 protected:
  ArchiverTest();
  ~ArchiverTest() override;

  // Writes the blank post office with a root key (and dirvault key) of the
  // kind, and installs the root key for both engines.
  void Build(std::uint8_t kind);
  void Build(po::test::PostOfficeSetup setup);
  // Opens dirvault through the archiver's layer as file number 0.
  void OpenDirvault(DbFileObject& file, int flags = 0);
  // Opens another database file of the post office directory.
  void OpenFile(DbFileObject& file, const std::string& name, std::int32_t number, int flags = 0);
  // Runs the body and reports how it ended; standard output is captured.
  Ending EndOf(const std::function<void()>& body);
  std::string ErrorLog() const;
  // True when another open of the file can lock its bytes 0-511 now.
  bool AnotherStationCanLock(const std::string& name) const;
  std::string Path(const std::string& name) const { return dir_.File(name); }

  po::test::TempDir dir_;
  FaultEnv faults_;
  ScopedEnv scoped_env_;
  ResourceTexts texts_{std::string(PO_BIN_DIR) + "/SHELVER.RI"};
  std::unique_ptr<po::test::PostOfficeBuilder> builder_;
};

}  // namespace po::archiver::test
