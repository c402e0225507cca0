// The flat calls that read the post office record's dates and word.

#include <gtest/gtest.h>

#include "engine/base/date_time.h"
#include "engine/files/db_header.h"
#include "engine/files/main_records.h"
#include "engine/flat/flat_api.h"
#include "engine/files/page_table.h"
#include "engine/files/user_pt.h"
#include "tests/support/post_office_builder.h"
#include "tests/support/temp_dir.h"

namespace po {
namespace {

// Builds a post office on disk, then fills in its record through a separate session that is closed
// again before a test opens its own. The values are therefore read back from the file and not from
// the writer's memory.
class PostOfficeRecordCallsTest : public ::testing::Test {
 protected:
  PostOfficeRecordCallsTest() : builder_(dir_.path()) {
    builder_.Build();
    // Stamp the record as another station would have left it.
    Session writer(dir_.path(), "", 0, 0);
    EXPECT_EQ(writer.OpenPostOffice(), err::kOk);
    PageTable& dirvault = *writer.post_office_table();
    UpdateScope update(dirvault);
    const DBP record = test::PostOfficeBuilder::kPostOfficeRecord;
    namespace field = post_office_record;
    // The single date and the paired date differ (14 March 2005 and 1 January 2000), so a call
    // that read the wrong field would show it.
    dirvault.WriteLong(record + field::kDate, DateStamp::FromParts(14, 3, StoredYearByte(2005)).Packed());
    dirvault.WriteWord(record + field::kWord, 0x1234);
    dirvault.WriteLong(record + field::kPairedTime, TimeStamp::FromParts(10, 30, 15).Packed());
    dirvault.WriteLong(record + field::kPairedDate, DateStamp::FromParts(1, 1, StoredYearByte(2000)).Packed());
    update.Commit();
    writer.ClosePostOffice();
  }

  // Declared before builder_, which takes its path during construction.
  test::TempDir dir_;
  test::PostOfficeBuilder builder_;
};

TEST_F(PostOfficeRecordCallsTest, ReadTheRecordOnceThePostOfficeIsOpen) {
  Session* session = CreateSession(dir_.path().c_str());
  std::int32_t day = 0;
  std::uint16_t word = 0;
  std::uint32_t time = 0;
  // Before the log-in nothing is open.
  EXPECT_EQ(ReadPostOfficeDate(session, &day), err::kFailure);
  // The two calls refuse differently before a log-in: this one names the missing log-in, the date
  // call above gives the general failure.
  EXPECT_EQ(ReadPostOfficeDateTime(session, &day, &time), err::kNotLoggedIn);

  ASSERT_EQ(LoginSession(session, "HEADOFFICE", "Secret"), err::kOk);
  EXPECT_EQ(ReadPostOfficeDate(session, &day), err::kOk);
  // The date is stored packed but handed out as a day number; the time below is handed out packed,
  // as stored.
  EXPECT_EQ(day, DayNumber(DateStamp::FromParts(14, 3, StoredYearByte(2005))));
  EXPECT_EQ(ReadPostOfficeWord(session, &word), err::kOk);
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(ReadPostOfficeDateTime(session, &day, &time), err::kOk);
  // 8035 is 22 * 365 + 5 leap days, which puts day 0 at 1 January 1978.
  EXPECT_EQ(day, 8035);  // 1 January 2000
  EXPECT_EQ(time, TimeStamp::FromParts(10, 30, 15).Packed());
  LogoutSession(session);
  DeleteSession(session);
}

// Where the header names a place the record cannot have (none, across the
// page check, beyond the end of the file), nothing is read: the calls fail.
TEST_F(PostOfficeRecordCallsTest, ARecordNamedWhereItCannotLieIsNotRead) {
  Session* session = CreateSession(dir_.path().c_str());
  ASSERT_EQ(LoginSession(session, "HEADOFFICE", "Secret"), err::kOk);
  PageTable& dirvault = *session->post_office_table();
  // Writes through the logged-in session's own table, so the calls that follow work from the
  // changed header.
  auto name_record_at = [&](DBP place) {
    UpdateScope update(dirvault);
    dirvault.WriteLong(header::kMainRecord, place);
    update.Commit();
  };
  // With 512-byte pages, 1024 + 480 leaves just 32 bytes before the page ends, and 40 * 512 is
  // 20480.
  for (DBP place : {DBP{0}, DBP{1024 + 480}, DBP{40 * 512}}) {
    SCOPED_TRACE(place);
    name_record_at(place);
    std::int32_t day = 0;
    std::uint16_t word = 0;
    std::uint32_t time = 0;
    EXPECT_EQ(ReadPostOfficeDate(session, &day), err::kFailure);
    EXPECT_EQ(ReadPostOfficeWord(session, &word), err::kFailure);
    EXPECT_EQ(ReadPostOfficeDateTime(session, &day, &time), err::kFailure);
  }
  // Names the real record again, so that the log-out runs on an intact header.
  name_record_at(test::PostOfficeBuilder::kPostOfficeRecord);
  LogoutSession(session);
  DeleteSession(session);
}

}  // namespace
}  // namespace po
