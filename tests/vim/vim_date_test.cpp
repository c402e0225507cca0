// VIM date records: conversion from packed engine dates, reading and
// writing a message's date and time, and comparing records.

#include "vim/vim_date.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "engine/session/session.h"
#include "tests/support/list_object.h"

namespace po::vim {
namespace {

constexpr AttributeCode kAttrDate = 0x40000003;
constexpr AttributeCode kAttrTime = 0x40000004;

// Day in bits 0 to 7, month in bits 8 to 15, year byte from bit 16 on: Packed(14, 3, 93) is
// 0x5D030E.
std::uint32_t Packed(int day, int month, int year_byte) {
  return static_cast<std::uint32_t>(day | (month << 8) | (year_byte << 16));
}
// Day and month sit as in the packed form, but the year is stored in full in the high 16 bits:
// Vim(14, 3, 1993) is 0x07C9030E.
std::uint32_t Vim(int day, int month, int year) { return static_cast<std::uint32_t>(day | (month << 8) | (year << 16)); }

TEST(PackedDateToVimDate, TakesYearsBelow80AsThisCentury) {
  EXPECT_EQ(PackedDateToVimDate(Packed(14, 3, 79)), Vim(14, 3, 2079));
  EXPECT_EQ(PackedDateToVimDate(Packed(14, 3, 80)), Vim(14, 3, 1980));
  EXPECT_EQ(PackedDateToVimDate(Packed(1, 1, 0)), Vim(1, 1, 2000));
  EXPECT_EQ(PackedDateToVimDate(Packed(31, 12, 99)), Vim(31, 12, 1999));
  // The engine's own form of 2005 (year byte 105) reads as 2005 too.
  EXPECT_EQ(PackedDateToVimDate(Packed(14, 3, 105)), Vim(14, 3, 2005));
  // Year byte 0 with a real day and month is 2000, as above; the whole word 0 is no date at all.
  EXPECT_EQ(PackedDateToVimDate(0), VimDate::kUnknown);
}

// A message of one record whose date and time attributes can be set,
// read, and made to fail.
class DatedMessage : public test::ListObject {
 public:
  explicit DatedMessage(Session* session) : ListObject(session, {"message"}) { First(); }

  // A null result means the attribute could not be read, either because the test never set it or
  // because the buffer holds fewer than 4 bytes. Other codes go to the base class.
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override {
    std::optional<std::uint32_t>* value = Field(code);
    if (value == nullptr) return ListObject::GetAttribute(code, buffer, size);
    if (!value->has_value() || size < 4) return nullptr;
    std::memcpy(buffer, &**value, 4);
    return buffer;
  }
  // The refusal comes before the store, so a refused attribute keeps its earlier value while the
  // caller gets -3.
  std::int16_t SetAttribute(AttributeCode code, const void* value) override {
    std::optional<std::uint32_t>* field = Field(code);
    if (field == nullptr) return ListObject::SetAttribute(code, value);
    if (code == refuse) return -3;
    std::uint32_t v;
    std::memcpy(&v, value, 4);
    *field = v;
    return 0;
  }

  // Empty means that the attribute does not answer, which is different from an attribute that
  // answers 0; the tests need both.
  std::optional<std::uint32_t> date;
  std::optional<std::uint32_t> time;
  // 0 is neither the date's code nor the time's, so nothing is refused until a test sets this.
  AttributeCode refuse = 0;

 private:
  // Gives the optional itself and not its value, so that reading and setting share one lookup and
  // setting can fill an empty one.
  std::optional<std::uint32_t>* Field(AttributeCode code) {
    if (code == kAttrDate) return &date;
    if (code == kAttrTime) return &time;
    return nullptr;
  }
};

// Engine objects want a logged-in session.
class MessageDate : public ::testing::Test {
 protected:
  MessageDate() : session_("M:\\TWDATA", "", 0, 0) { session_.set_login_state(1); }
  Session session_;
};

TEST_F(MessageDate, ReadsThePackedDateAndTime) {
  DatedMessage message(&session_);
  message.date = Packed(14, 3, 93);
  message.time = 0x0E0509;  // 14:05:09
  VimDate record;
  // Cleared so that the 45 checked below can only come from ReadMessageDate.
  record.tag = 0;
  ReadMessageDate(&message, &record);
  EXPECT_EQ(record.tag, 45u);
  EXPECT_EQ(record.date, Vim(14, 3, 1993));
  // The record holds the time one byte higher than the attribute does: 0x0E0509 becomes
  // 0x0E050900, with the lowest byte 0.
  EXPECT_EQ(record.time, 0x0E050900u);
}

TEST_F(MessageDate, ReadsUnknownPartsAsMinusOne) {
  DatedMessage zero(&session_);
  zero.date = 0;
  zero.time = 0;
  DatedMessage unreadable(&session_);  // neither attribute answers
  for (DatedMessage* message : {&zero, &unreadable}) {
    // Both parts start at 0, so the call must write kUnknown itself; leaving the record untouched
    // would fail.
    VimDate record{45, 0, 0};
    ReadMessageDate(message, &record);
    EXPECT_EQ(record.date, VimDate::kUnknown);
    EXPECT_EQ(record.time, VimDate::kUnknown);
  }
}

TEST_F(MessageDate, WritesTheTwoDigitYearAndTheTimeAndReadsThemBack) {
  DatedMessage message(&session_);
  VimDate written{45, Vim(14, 3, 2005), 0x0E050900u};
  ASSERT_EQ(WriteMessageDate(&message, written), 0);
  // 2005 goes out as year byte 5, not 105. Being below 80, it reads back as 2005.
  EXPECT_EQ(message.date, Packed(14, 3, 5));
  EXPECT_EQ(message.time, 0x0E0509u);
  VimDate read;
  ReadMessageDate(&message, &read);
  EXPECT_EQ(read.date, written.date);
  EXPECT_EQ(read.time, written.time);

  // A default record is written as 0 in both attributes, the form that ReadMessageDate turns back
  // into kUnknown.
  ASSERT_EQ(WriteMessageDate(&message, VimDate{}), 0);
  EXPECT_EQ(message.date, 0u);
  EXPECT_EQ(message.time, 0u);
}

TEST_F(MessageDate, WriteAnswersTheFirstFailureAndStillWritesTheTime) {
  DatedMessage message(&session_);
  message.refuse = kAttrDate;
  EXPECT_EQ(WriteMessageDate(&message, VimDate{45, Vim(1, 2, 1999), 0x01020300u}), -3);
  // The refused date does not stop the time: 0x01020300 loses its low byte and is stored as
  // 0x010203.
  EXPECT_EQ(message.time, 0x010203u);
}

TEST(CompareVimDates, OrdersByDateThenByTimeWhenBothAreKnown) {
  const std::uint32_t u = VimDate::kUnknown;
  struct Case {
    VimDate a, b;
    int expected;
  };
  // The year outweighs month and day, so 1 January 2000 comes after 31 December 1999. An unknown
  // date on either side gives 0 whatever the times say, and so does an unknown time between equal
  // dates. A result of 0 therefore means equal or not comparable.
  const Case cases[] = {
      {{45, Vim(1, 1, 1999), u}, {45, Vim(2, 1, 1999), u}, -1},
      {{45, Vim(1, 1, 2000), u}, {45, Vim(31, 12, 1999), u}, 1},
      {{45, Vim(1, 1, 2000), 0x0A000000}, {45, Vim(1, 1, 2000), 0x0B000000}, -1},
      {{45, Vim(1, 1, 2000), 0x0B000000}, {45, Vim(1, 1, 2000), 0x0A000000}, 1},
      {{45, Vim(1, 1, 2000), 0x0B000000}, {45, Vim(1, 1, 2000), u}, 0},
      {{45, Vim(1, 1, 2000), 0x0B000000}, {45, Vim(1, 1, 2000), 0x0B000000}, 0},
      {{45, u, 0x0B000000}, {45, Vim(1, 1, 2000), 0}, 0},
      {{45, Vim(1, 1, 2000), 0}, {45, u, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVimDates(&c.a, &c.b), c.expected) << std::hex << c.a.date << " " << c.b.date;
  }
  VimDate one{45, Vim(1, 1, 2000), 0};
  EXPECT_EQ(CompareVimDates(nullptr, &one), 0);
  EXPECT_EQ(CompareVimDates(&one, nullptr), 0);
}

}  // namespace
}  // namespace po::vim
