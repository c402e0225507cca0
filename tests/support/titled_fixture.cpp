/*
 * Reads a titled list back in two ways: through a cursor, and by following the raw links in the
 * in-memory database, which checks the stored chain without relying on the cursor's walk.
 */
#include "tests/support/titled_fixture.h"

#include "engine/base/attribute_code.h"
#include "engine/lists/titled_record.h"

namespace po::test {

TitledFixture::TitledFixture() : session_("M:\\TWDATA", "", 0, 0) { session_.set_login_state(1); }

std::string TitledFixture::CurrentTitle(EngineObject& list) {
  char title[64] = {};
  if (list.GetAttribute(MakeAttribute(kAttrText, 3), title, sizeof title) == nullptr) return "";
  return title;
}

std::vector<std::string> TitledFixture::Titles(EngineObject& list) {
  std::vector<std::string> titles;
  for (std::uint32_t id = list.First(); id != 0; id = list.Next()) titles.push_back(CurrentTitle(list));
  return titles;
}

void TitledFixture::ExpectChainConsistent(const MemoryDatabase& db, const TitledChainShape& shape) {
  // The first record's back link must hold the position of the head field itself. In an empty
  // chain `last` stays 0, and so must the main record's field.
  DBP before = shape.head;
  DBP last = 0;
  int count = 0;
  for (DBP at = db.Long(shape.head); at != 0; at = db.Long(at + titled_field::kNext)) {
    EXPECT_EQ(db.Long(at + titled_field::kBack), before) << "record " << at;
    before = last = at;
    ASSERT_LT(++count, 1000) << "chain loops";
  }
  if (shape.count_word != 0) {
    EXPECT_EQ(db.Word(shape.count_word), count);
  }
  EXPECT_EQ(db.Long(db.MainRecord() + shape.last_field), last);
}

}  // namespace po::test
