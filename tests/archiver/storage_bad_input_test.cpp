// Damaged files: looping chains, links into the key block or past the end
// pointer, truncated files and end pointers past the file. Each ends in a
// message and exit code 1 or reads as empty; none crashes, hangs or
// changes the file.
#include <gtest/gtest.h>

#include <string>

#include "archiver/storage/bitmap_slots.h"
#include "archiver/storage/index_tables.h"
#include "archiver/storage/number_lookups.h"
#include "archiver/storage/profile_records.h"
#include "archiver/storage/space_allocation.h"
#include "tests/archiver/files_test_fixture.h"

namespace po::archiver {
namespace {

constexpr Dbp kLink = 78;

class BadInputTest : public test::ArchiverTest {
 protected:
  void SetUp() override {
    Build(2);
    OpenDirvault(dirvault_);
  }

  // Writes the damage in one bracket, then reads as a fresh station would.
  template <typename Change>
  void Damage(Change&& damage) {
    LockDbFile(dirvault_);
    damage();
    ASSERT_TRUE(UnlockDbFile(dirvault_));
    CloseDbFile(dirvault_, true);
    OpenDirvault(dirvault_);
    before_ = dir_.ReadFile("dirvault");
  }

  void ExpectEnd(const std::function<void()>& body, const char* text) {
    const test::Ending ending = EndOf(body);
    EXPECT_EQ(ending.code, 1);
    EXPECT_EQ(ending.text, text);
    EXPECT_EQ(dir_.ReadFile("dirvault"), before_);
    OpenDirvault(dirvault_);
  }

  DbFileObject dirvault_;
  std::string before_;
};

TEST_F(BadInputTest, LoopingChainsEndInsteadOfHanging) {
  Dbp block = 0;
  Dbp profile = 0;
  Damage([&] {
    block = AllocateDbSpace(dirvault_, kLink, BlockBytes(4));
    WriteDbLong(dirvault_, block, block);  // the block's next link names itself
    profile = AllocateDbSpace(dirvault_, kProfileHeadLink, 64);
    const Dbp later = AllocateDbSpace(dirvault_, profile + 54, 20);
    WriteDbLong(dirvault_, later, later);
  });
  const char* text = "database index out of range.\n";
  ExpectEnd([&] { FindIndexEntry(dirvault_, kLink, 4, 1000000); }, text);
  ExpectEnd([&] { FindIndexEntry2(dirvault_, kLink, 4, 0x7FFFFFFF); }, text);
  ExpectEnd([&] { WalkChain(dirvault_, kLink, 0x7FFFFFFF); }, text);
  ExpectEnd([&] { ExtendChain(dirvault_, kLink, 68, 0x7FFFFFFF); }, text);
  ExpectEnd([&] {
    Dbp cursor = 0;
    FindProfileRecord(dirvault_, 9, cursor);
  }, text);
}

TEST_F(BadInputTest, ABitmapWhoseLevelOneChainLoopsEnds) {
  Damage([&] {
    for (std::int32_t word = 1; word <= 256; ++word) {
      WriteDbLong(dirvault_, GetIndexEntry2(dirvault_, kLink, 4, word), 0xFFFFFFFFu);
    }
    const Dbp level_one = ReadDbLong(dirvault_, kLink);
    WriteDbLong(dirvault_, level_one, level_one);
  });
  ExpectEnd([&] {
    LockDbFile(dirvault_);
    AllocateBitmapSlot(dirvault_, kLink);
  }, "database index out of range.\n");
}

TEST_F(BadInputTest, LinksIntoTheKeyBlockOrPastTheEndAreOutOfRange) {
  const Dbp end = ReadDbLong(dirvault_, 0);
  struct Case {
    const char* what;
    Dbp link;
  } cases[] = {{"into the key block", 600}, {"at the end pointer", end}, {"far past it", 0x40000000u},
               {"onto a page check", 1024 + 508}};
  for (const Case& c : cases) {
    Damage([&] { WriteDbLong(dirvault_, kLink, c.link); });
    ExpectEnd([&] { FindIndexEntry2(dirvault_, kLink, 4, 1); }, "Database pointer out of range.\n");
    // Entry look-ups by number walk the same links.
    Damage([&] { WriteDbLong(dirvault_, 14, c.link); });
    ExpectEnd([&] { EntryByNumber(dirvault_, 3); }, "Database pointer out of range.\n");
    Damage([&] { WriteDbLong(dirvault_, 14, 0); });
  }
}

TEST_F(BadInputTest, AnEndPointerInTheKeyBlockNeverPlacesAnItemThere) {
  Damage([] {});
  ExpectEnd([&] {
    LockDbFile(dirvault_);
    WriteDbLong(dirvault_, 0, 1000);
    AllocateDbSpace(dirvault_, 0, 22);
  }, "Database pointer out of range.\n");
}

// An end pointer past the file: the pages between read as zeros, so the
// tables under them are simply empty.
TEST_F(BadInputTest, AnEndPointerPastTheFileReadsTheMissingPagesAsEmpty) {
  const std::uint32_t length = static_cast<std::uint32_t>(dir_.ReadFile("dirvault").size());
  Damage([&] {
    WriteDbLong(dirvault_, 0, length + 8192);
    WriteDbLong(dirvault_, kLink, length + 4096);
  });
  EXPECT_EQ(FindIndexEntry2(dirvault_, kLink, 4, 5), 0u);
  EXPECT_EQ(dir_.ReadFile("dirvault"), before_);
}

// A looping chain under an end pointer near the top of the DBP range: the
// walk is bounded by the records the file can hold, not by the end
// pointer (which would allow tens of millions of steps).
TEST_F(BadInputTest, ALoopingChainUnderAHugeEndPointerEndsAtOnce) {
  Dbp block = 0;
  Damage([&] {
    block = AllocateDbSpace(dirvault_, kLink, BlockBytes(4));
    WriteDbLong(dirvault_, block, block);
    WriteDbLong(dirvault_, 0, 0x7FFFFE00u);
  });
  const test::Ending ending = EndOf([&] { WalkChain(dirvault_, kLink, 0x7FFFFFFF); });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.text, "database index out of range.\n");
}

TEST_F(BadInputTest, TruncatedFilesEndOrReadEmptyButNeverCrash) {
  const std::string whole = dir_.ReadFile("dirvault");
  CloseDbFile(dirvault_, true);
  for (std::size_t length : {std::size_t{0}, std::size_t{300}, std::size_t{512}, std::size_t{700}, std::size_t{1024},
                             std::size_t{1300}}) {
    dir_.WriteFile("dirvault", whole.substr(0, length));
    const test::Ending ending = EndOf([&] {
      InitDbFileObject(dirvault_);
      dirvault_.path = Path("dirvault");
      dirvault_.file_number = 0;
      if (!OpenDbFile(dirvault_, 0)) return;
      EntryByNumber(dirvault_, 1);
      MessagePosition(dirvault_, 1);
      ReadDbLong(dirvault_, 1024);
    });
    EXPECT_TRUE(ending.code == -1 || ending.code == 1) << length;
    EXPECT_EQ(dir_.ReadFile("dirvault"), whole.substr(0, length)) << length;
    AbandonDbFile(dirvault_);
  }
}

}  // namespace
}  // namespace po::archiver
