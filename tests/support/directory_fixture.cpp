/*
 * Sets up a post office on a pinned clock and reads user records back from its mailbox files.
 * Build has to run first: the writer fills the dirvault that the builder makes, and the readers
 * open the resulting files. FailedLogins, LockedOut and PasswordChanged go through
 * UserRecordBytes, which reopens the files on each call.
 */
#include "tests/support/directory_fixture.h"

#include <ctime>
#include <stdexcept>

#include "engine/files/crypt.h"
#include "engine/files/db_header.h"
#include "engine/files/root_key.h"
#include "tests/support/page_image.h"

namespace po::test {

LocalTime PinnedNow() {
  LocalTime t;
  t.year = 2005;
  t.month = 3;
  t.day = 14;
  t.weekday = 1;
  t.hour = 10;
  t.minute = 30;
  return t;
}

// Lets mktime carry a day outside the month: -14 gives day 0 of March, which becomes 28 February
// 2005. Noon keeps a daylight-saving hour from moving the date. The year goes in without its
// century, 2005 as 5 and 1999 as 99.
DateStamp DaysFromToday(int days) {
  LocalTime now = PinnedNow();
  std::tm tm = {};
  tm.tm_year = now.year - 1900;
  tm.tm_mon = now.month - 1;
  tm.tm_mday = now.day + days;
  tm.tm_hour = 12;
  std::mktime(&tm);
  int year = tm.tm_year + 1900;
  return DateStamp::FromParts(tm.tm_mday, tm.tm_mon + 1, year >= 2000 ? year - 2000 : year - 1900);
}

DirectoryFixture::DirectoryFixture(PostOfficeSetup setup)
    : env_(PosixEnv()), scoped_env_(&env_), builder_(dir_.path(), std::move(setup)), writer_(builder_) {
  env_.PinClock(PinnedNow());
}

DirectoryFixture::~DirectoryFixture() { ClearRootKey(); }

void DirectoryFixture::Build() {
  builder_.Build();
  writer_.Write();
}

void DirectoryFixture::EditDirvault(const std::function<void(PageImage&)>& edit) {
  EditPagedFile(builder_.Path("dirvault"), &builder_.root_source(), builder_.setup().format_level, edit);
}

std::array<std::uint8_t, 128> DirectoryFixture::UserRecordBytes(std::int32_t number) {
  // The mailbox file is read with dirvault's cipher as its context, so dirvault must be opened
  // first.
  Crypt dirvault(nullptr, builder_.Path("dirvault"), &builder_.root_source());
  if (!dirvault.Open(kOpenReadOnly)) throw std::runtime_error("cannot open dirvault");
  Crypt mailbox(nullptr, writer_.MailboxPath(number), &dirvault.cipher());
  if (!mailbox.Open(kOpenReadOnly)) throw std::runtime_error("cannot open " + mailbox.Name());
  PageImage image(mailbox);
  std::array<std::uint8_t, 128> bytes;
  std::copy_n(image.At(image.Long(header::kMainRecord), 128), 128, bytes.begin());
  return bytes;
}

std::uint16_t DirectoryFixture::FailedLogins(std::int32_t number) {
  auto bytes = UserRecordBytes(number);
  return static_cast<std::uint16_t>(bytes[58] | (bytes[59] << 8));
}

bool DirectoryFixture::LockedOut(std::int32_t number) { return (UserRecordBytes(number)[60] & 1) != 0; }

DateStamp DirectoryFixture::PasswordChanged(std::int32_t number) {
  return DateStamp::Decode(UserRecordBytes(number).data() + 54);
}

}  // namespace po::test
