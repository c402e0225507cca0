/*
 * Sets up and clears away the state that the archiver's tests share, and turns a fatal end into
 * something a test can examine. The constructor puts the fault environment in place, resets the
 * global state and installs a way out that throws QuitCalled. EndOf catches that exception and
 * returns its code with the captured output. Build must come before the open calls, since it
 * writes the files and installs the root key they need.
 */
#include "tests/archiver/files_test_fixture.h"

#include <filesystem>

#include "archiver/cipher/cipher_layer.h"
#include "archiver/engine_setup.h"
#include "archiver/files/db_page_cache.h"
#include "archiver/files/fatal_end.h"
#include "archiver/files/io_retry_log.h"
#include "engine/files/root_key.h"

namespace po::archiver::test {

KeyRecordBytes ArchiverRecord(const KeyRecord& record) {
  KeyRecordBytes bytes{};
  record.Encode(bytes.data());
  return bytes;
}

namespace {

// The cache, cipher layer, access mode and log texts are global, so without this one test would
// see what another left.
void ResetArchiverEngine() {
  ThePageCache().Reset();
  ResetCipherLayer();
  SetReadOnlyAccess(false);
  TheIoLogTexts() = IoLogTexts{};
}

}  // namespace

ArchiverTest::ArchiverTest() : faults_(PosixEnv()), scoped_env_(&faults_) {
  LocalTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 9;
  t.hour = 14;
  t.minute = 5;
  faults_.PinClock(t);
  ResetArchiverEngine();
  UseLogTexts(texts_, CountrySettings{}, [] { return std::string(); });
  // As the program's own way out does: the open files are abandoned first.
  SetQuitFunction([](int code) {
    AbandonAllDbFiles();
    throw QuitCalled{code};
  });
}

ArchiverTest::~ArchiverTest() {
  SetQuitFunction(nullptr);
  ResetArchiverEngine();
  ClearRootKey();
}

void ArchiverTest::Build(std::uint8_t kind) {
  po::test::PostOfficeSetup setup;
  setup.root_key = po::test::TestKeyRecord(kind);
  Build(setup);
}

void ArchiverTest::Build(po::test::PostOfficeSetup setup) {
  builder_ = std::make_unique<po::test::PostOfficeBuilder>(dir_.path(), std::move(setup));
  builder_->Build();
  // Reads the key from the builder, because the setup has been moved into it.
  InstallRootKeyRecord(ArchiverRecord(builder_->setup().root_key));
}

void ArchiverTest::OpenDirvault(DbFileObject& file, int flags) { OpenFile(file, "dirvault", 0, flags); }

void ArchiverTest::OpenFile(DbFileObject& file, const std::string& name, std::int32_t number, int flags) {
  InitDbFileObject(file);
  file.path = Path(name);
  file.file_number = number;
  ASSERT_TRUE(OpenDbFile(file, flags)) << name;
}

Ending ArchiverTest::EndOf(const std::function<void()>& body) {
  // The code stays -1 when the body returns normally, which no expected exit code matches.
  Ending ending;
  ::testing::internal::CaptureStdout();
  try {
    body();
  } catch (const QuitCalled& quit) {
    ending.code = quit.code;
  }
  ending.text = ::testing::internal::GetCapturedStdout();
  return ending;
}

bool ArchiverTest::AnotherStationCanLock(const std::string& name) const {
  FileHandle other = kNoHandle;
  // Uses the plain environment, so injected lock faults cannot change the answer.
  if (PosixEnv()->Open(Path(name), kOpenReadWrite, &other) != kDosOk) return false;
  const bool locked = PosixEnv()->Lock(other, 0, 512) == kDosOk;
  PosixEnv()->Close(other);
  return locked;
}

std::string ArchiverTest::ErrorLog() const {
  if (!std::filesystem::exists(dir_.File("nfterror.log"))) return "";
  return dir_.ReadFile("nfterror.log");
}

}  // namespace po::archiver::test
