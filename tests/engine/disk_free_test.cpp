// Free space is measured on the disk that holds the file named, never on
// the disk of the current directory: a post office with room keeps working
// when the program was started on a full disk, and a full post-office disk
// is noticed wherever the program was started.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "engine/files/user_pt.h"
#include "tests/support/disk_by_path_env.h"
#include "tests/support/upkeep_fixture.h"

namespace po::test {
namespace {

constexpr std::uint64_t kRoomy = std::uint64_t{1} << 30;

class DiskFreeTest : public UpkeepTest {
 protected:
  void SetUp() override { Open(); }
  // The byte just past dirvault's last page: a new page of a growing file.
  DBP PastTheEnd() const {
    return static_cast<DBP>(std::filesystem::file_size(dir_.File("dirvault"))) + 8;
  }
};

TEST_F(DiskFreeTest, AFullCurrentDiskLeavesAPostOfficeWithRoomAtWork) {
  DiskByPathEnv disks(&faults_, 0);
  disks.SetFreeUnder(dir_.path(), kRoomy);
  ScopedEnv scoped(&disks);

  auto reader = OpenedSession();
  EXPECT_EQ(FatalCode([&] { EXPECT_EQ(reader->post_office_table()->ReadLong(PastTheEnd()), 0u); }), 0);
  EXPECT_EQ(admin().TryAdd("Brown, Ann", 'L'), err::kOk);
  EXPECT_TRUE(std::filesystem::exists(MailboxFile(admin().UserNumber("Brown, Ann"))));
}

// Refused before anything is written: dirvault keeps its bytes and its
// length, and no mailbox file is made.
TEST_F(DiskFreeTest, AFullPostOfficeDiskIsNoticed) {
  DiskByPathEnv disks(&faults_, kRoomy);
  disks.SetFreeUnder(dir_.path(), 8191);
  ScopedEnv scoped(&disks);

  const std::string before = FileBytes("dirvault");
  const auto files_before = std::distance(std::filesystem::directory_iterator(dir_.path()), {});
  EXPECT_EQ(admin().TryAdd("Brown, Ann", 'L'), err::kNoDiskSpace);
  EXPECT_EQ(FileBytes("dirvault").size(), before.size());
  EXPECT_TRUE(FileBytes("dirvault") == before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), files_before);

  disks.SetFreeUnder(dir_.path(), 511);
  auto reader = OpenedSession();
  EXPECT_EQ(FatalCode([&] { reader->post_office_table()->ReadLong(PastTheEnd()); }), err::kNoSpaceForPage);
}

}  // namespace
}  // namespace po::test
