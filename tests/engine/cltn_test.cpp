/*
 * Checks sorted insertion, searching and cursor steps over growable arrays of fixed-size elements.
 * A Cltn holds the raw elements, an OrdCltn inserts into one in order, and a typed view reads the
 * same elements by index or by cursor. The view and the ordering share a single Cltn, so what goes
 * in through one is seen through the other. How elements compare follows from the collection the
 * ordering is given: as signed numbers for the typed views, as unsigned bytes for a plain Cltn.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/cltn.h"
#include "engine/base/ord_cltn.h"
#include "engine/base/value_ord_cltn.h"

namespace po {
namespace {

constexpr std::int16_t kNone = 0;  // the sentinel of the word sets below

// A sorted set of 16-bit numbers, made as a board's read set is made.
struct WordSet {
  // The values may come unsorted or repeated, since each goes through the sorted Insert and not
  // through Append. Insert takes the address of an element, not its value.
  explicit WordSet(const std::vector<std::int16_t>& values) {
    for (std::int16_t v : values) order.Insert(&v);
  }
  std::vector<std::int16_t> Values() const {
    std::vector<std::int16_t> out;
    for (int i = 0; i < view.Count(); ++i) out.push_back(view.At(i));
    return out;
  }
  // Must stay above order: members are built in the order of declaration, and order is bound to
  // the collection this view holds.
  wordOrdCltn view{nullptr, 100, kNone};
  OrdCltn order{view.cltn()};
};

TEST(OrdCltn, InsertKeepsTheSetSortedAndFreeOfDuplicates) {
  struct Case {
    std::vector<std::int16_t> before;
    std::int16_t value;
    int index;
    std::vector<std::int16_t> after;
  } cases[] = {
      {{10, 20, 30}, 15, 1, {10, 15, 20, 30}},
      {{10, 15, 20, 30}, 20, 2, {10, 15, 20, 30}},  // present: its index, no change
      {{10, 20}, 5, 0, {5, 10, 20}},
      {{10, 20, 30}, 40, 3, {10, 20, 30, 40}},
      {{}, 7, 0, {7}},
      {{0, 5}, static_cast<std::int16_t>(0xFFFF), 0, {-1, 0, 5}},  // signed order
      {{-32768, 32767}, 0, 1, {-32768, 0, 32767}},
  };
  for (const auto& c : cases) {
    WordSet set(c.before);
    EXPECT_EQ(set.order.Insert(&c.value), c.index) << c.value;
    EXPECT_EQ(set.Values(), c.after) << c.value;
  }
}

TEST(OrdCltn, BinarySearchGivesTheInsertionPoint) {
  struct Case {
    std::vector<std::int16_t> set;
    std::int16_t value;
    int result, insertion_point;
  } cases[] = {
      {{}, 5, -1, 0},          {{10, 20, 30}, 20, 1, 1}, {{10, 20, 30}, 25, -1, 2},
      {{10, 20, 30}, 5, -1, 0}, {{10, 20, 30}, 35, -1, 3}, {{10, 20, 30}, 10, 0, 0},
      {{10, 20, 30}, 30, 2, 2},
  };
  for (const auto& c : cases) {
    WordSet set(c.set);
    // A value no search can give, so an insertion point that was left unset fails the test.
    int insertion_point = -99;
    // A miss gives -1 and reports the place apart: 25 in {10, 20, 30} gives -1 with insertion
    // point 2, between 20 and 30. On a hit both are the index found.
    EXPECT_EQ(set.order.BinarySearch(&c.value, insertion_point), c.result) << c.value;
    EXPECT_EQ(insertion_point, c.insertion_point) << c.value;
    EXPECT_EQ(set.order.Find(&c.value), c.result) << c.value;
  }
}

TEST(OrdCltn, RecordIdsSortAsSigned32BitNumbers) {
  ridOrdCltn view(nullptr, 100, 0);
  OrdCltn order(view.cltn());
  // 512 comes twice and is stored once, so six inserts leave five numbers.
  for (std::int32_t id : {1024, -1, 512, INT32_MIN, 70000, 512}) order.Insert(&id);
  ASSERT_EQ(view.Count(), 5);
  const std::int32_t expected[] = {INT32_MIN, -1, 512, 1024, 70000};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(view.At(i), expected[i]);
}

TEST(OrdCltn, APlainCltnSortsByUnsignedBytes) {
  Cltn plain(10, 2);
  OrdCltn order(plain);
  // Compared byte by byte from the first, 00 01 sorts before 01 00, and FF FF comes last. Read as
  // little-endian numbers the first two would change places, and as signed ones FF FF would come
  // first.
  const unsigned char values[][2] = {{0x01, 0x00}, {0xFF, 0xFF}, {0x00, 0x01}, {0x01, 0x00}};
  for (const auto& v : values) order.Insert(v);
  ASSERT_EQ(plain.Count(), 3);
  EXPECT_EQ(std::memcmp(plain.ElementAt(0), values[2], 2), 0);
  EXPECT_EQ(std::memcmp(plain.ElementAt(1), values[0], 2), 0);
  EXPECT_EQ(std::memcmp(plain.ElementAt(2), values[1], 2), 0);
}

TEST(Cltn, GrowsInStepsOfAHundred) {
  Cltn c(100, 4);
  // Exactly 100 elements still fit in the first 100 places; the next Append is what forces the
  // growth to 200.
  EXPECT_TRUE(c.InsertGap(100, -1));
  EXPECT_EQ(c.Capacity(), 100);
  const std::int32_t v = 7;
  EXPECT_TRUE(c.Append(&v));
  EXPECT_EQ(c.Capacity(), 200);
  EXPECT_EQ(c.Count(), 101);

  Cltn d(100, 4);
  ASSERT_TRUE(d.InsertGap(100, -1));
  // 100 + 150 = 250 elements need two steps at once, which gives 300.
  EXPECT_TRUE(d.InsertGap(150, -1));
  EXPECT_EQ(d.Capacity(), 300);
  EXPECT_EQ(d.Count(), 250);

  // A collection made with no room at all takes its first step on the first insertion.
  Cltn e(0, 2);
  EXPECT_TRUE(e.InsertGap(1, -1));
  EXPECT_EQ(e.Capacity(), 100);
  EXPECT_FALSE(e.InsertGap(-1, -1));
  EXPECT_EQ(e.Count(), 1);
}

TEST(Cltn, InsertGapMovesTheElementsAfterIt) {
  NumericCltn<std::int16_t> c(10);
  for (std::int16_t v : {1, 2, 3}) c.Append(&v);
  // Two places open at index 1: the 1 stays at index 0, while 2 and 3 move from indexes 1 and 2 to
  // 3 and 4.
  ASSERT_TRUE(c.InsertGap(2, 1));
  ASSERT_EQ(c.Count(), 5);
  EXPECT_EQ(NumericCltn<std::int16_t>::Read(c.ElementAt(0)), 1);
  EXPECT_EQ(NumericCltn<std::int16_t>::Read(c.ElementAt(3)), 2);
  EXPECT_EQ(NumericCltn<std::int16_t>::Read(c.ElementAt(4)), 3);
  ASSERT_TRUE(c.InsertGap(1, -5));  // an index outside the collection: at the end
  EXPECT_EQ(NumericCltn<std::int16_t>::Read(c.ElementAt(4)), 3);
  EXPECT_EQ(c.Count(), 6);
}

TEST(WordOrdCltn, CursorStepsGiveTheSentinelAtTheEnds) {
  WordSet set({10, 20, 30});
  wordOrdCltn& v = set.view;
  EXPECT_EQ(v.First(), 10);
  EXPECT_EQ(v.Next(), 20);
  EXPECT_EQ(v.Next(), 30);
  // Stepping past the end gives the sentinel but leaves the cursor on 30, which is why the next
  // Previous gives 20 and not 30.
  EXPECT_EQ(v.Next(), kNone);
  EXPECT_EQ(v.Previous(), 20);
  EXPECT_EQ(v.Previous(), 10);
  EXPECT_EQ(v.Previous(), kNone);
  EXPECT_EQ(v.Last(), 30);
  EXPECT_EQ(v.At(1), 20);
  EXPECT_EQ(v.At(-1), kNone);
  EXPECT_EQ(v.At(3), kNone);
  EXPECT_TRUE(v.HasItems());

  WordSet empty({});
  EXPECT_EQ(empty.view.First(), kNone);
  EXPECT_EQ(empty.view.Last(), kNone);
  EXPECT_EQ(empty.view.Next(), kNone);
  EXPECT_FALSE(empty.view.HasItems());
}

TEST(WordOrdCltn, SeekFindsTheValueBeforeTheNextStep) {
  struct Case {
    std::int16_t sought;
    std::int16_t next, previous, first, last;
  } cases[] = {
      {20, 30, 10, 10, 30},
      {10, 20, kNone, 10, 30},
      {30, kNone, 20, 10, 30},
      {25, kNone, kNone, kNone, kNone},  // absent: every step fails
  };
  for (const auto& c : cases) {
    WordSet set({10, 20, 30});
    wordOrdCltn& v = set.view;
    // Sought anew before each step, because a step moves the cursor and the expected values all
    // count from the sought one.
    v.SeekValue(c.sought);
    EXPECT_EQ(v.Next(), c.next) << c.sought;
    v.SeekValue(c.sought);
    EXPECT_EQ(v.Previous(), c.previous) << c.sought;
    v.SeekValue(c.sought);
    EXPECT_EQ(v.First(), c.first) << c.sought;
    v.SeekValue(c.sought);
    EXPECT_EQ(v.Last(), c.last) << c.sought;
  }
  // A failed seek lasts until a seek of a value that is present.
  WordSet set({10, 20, 30});
  set.view.SeekValue(25);
  EXPECT_EQ(set.view.First(), kNone);
  EXPECT_EQ(set.view.Next(), kNone);
  set.view.SeekValue(30);
  EXPECT_EQ(set.view.Previous(), 20);
}

TEST(WordOrdCltn, ComparisonsAreSignedAndFalseOutsideTheSet) {
  WordSet set({-5, 10});
  // Asks whether the element at index 0, which is -5, is less than 0. As an unsigned word it would
  // be 65531 and the answer would be no.
  EXPECT_TRUE(set.view.LessAt(0, 0));
  EXPECT_TRUE(set.view.GreaterAt(1, -5));
  EXPECT_TRUE(set.view.EqualAt(1, 10));
  EXPECT_EQ(set.view.IndexOf(10), 1);
  EXPECT_EQ(set.view.IndexOf(11), -1);
  for (int i : {-1, 2}) {
    EXPECT_FALSE(set.view.EqualAt(i, 0));
    EXPECT_FALSE(set.view.GreaterAt(i, 0));
    EXPECT_FALSE(set.view.LessAt(i, 0));
  }
  set.view.SetAt(5, 99);  // outside: ignored
  set.view.SetAt(0, -7);
  EXPECT_EQ(set.Values(), (std::vector<std::int16_t>{-7, 10}));
}

// A view that redefines Append: Add follows it.
class CountingView : public wordOrdCltn {
 public:
  // With no collection given, the view has one of its own; -1 is the sentinel here.
  CountingView() : wordOrdCltn(nullptr, 10, -1) {}
  bool Append(std::int16_t value) override {
    ++appends;
    return wordOrdCltn::Append(value);
  }
  int appends = 0;
};

TEST(WordOrdCltn, AddGoesThroughAppendAndAGivenCltnIsShared) {
  CountingView counting;
  // Called on the derived view, Add must reach the override, which counts the call and then hands
  // the value on.
  EXPECT_TRUE(counting.Add(3));
  EXPECT_EQ(counting.appends, 1);
  EXPECT_EQ(counting.Last(), 3);

  NumericCltn<std::int16_t> shared(10);
  // Here the view works on a collection it is given. That one is declared first, so it outlives
  // the view.
  wordOrdCltn view(&shared, 0, -1);
  view.Append(4);
  view.Append(2);  // unsorted: Append adds at the end
  EXPECT_EQ(shared.Count(), 2);
  EXPECT_EQ(view.At(1), 2);
  EXPECT_EQ(&view.cltn(), &shared);
}

}  // namespace
}  // namespace po
