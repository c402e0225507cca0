// Removing a trailing date and time stamp from a title.

#include "vim/trailing_stamp.h"

#include <gtest/gtest.h>

#include <string>

namespace po::vim {
namespace {

std::string Stripped(std::string text) {
  text.push_back(0);
  StripTrailingStamp(text.data());
  return text.c_str();
}

TEST(StripTrailingStamp, RemovesAStampThatReadsAsOne) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"Minutes 3/14/93 9:05", "Minutes"},
      {"Weekly report 12/31/99 23:59", "Weekly report"},
      {"Minutes\t3/14/93\t9:05", "Minutes"},
      {"Minutes 0/1/0 0:00", "Minutes"},
      {"Minutes  3/14/93 9:05", "Minutes "},  // only the blank before the stamp goes
      // Time alone: one blank only.
      {"Minutes 14:05", "Minutes 14:05"},
      {"Weekly report 14:05", "Weekly report 14:05"},
      // Out of range.
      {"Minutes 3/0/93 9:05", "Minutes 3/0/93 9:05"},
      {"Minutes 3/32/93 9:05", "Minutes 3/32/93 9:05"},
      {"Minutes 3/14/93 24:05", "Minutes 3/14/93 24:05"},
      {"Minutes 3/14/93 9:60", "Minutes 3/14/93 9:60"},
      // Not the stamp's shape.
      {"Minutes 3/14/1993 9:05", "Minutes 3/14/1993 9:05"},
      {"Minutes 3/14/93 9:5x", "Minutes 3/14/93 9:5x"},
      {"Minutes 3/14/93 9:05 ", "Minutes 3/14/93 9:05 "},
      {"Minutes 3-14-93 9:05", "Minutes 3-14-93 9:05"},
      {"Minutes 3/1a/93 9:05", "Minutes 3/1a/93 9:05"},
      {"Minutes 123/14/93 9:05", "Minutes 123/14/93 9:05"},
      {"Minutes 3//93 9:05", "Minutes 3//93 9:05"},
      // Nothing but white space before the stamp.
      {" 3/14/93 9:05", " 3/14/93 9:05"},
      {" \t 3/14/93 9:05", " \t 3/14/93 9:05"},
      {"3/14/93 9:05", "3/14/93 9:05"},
      {"", ""},
      {" ", " "},
  };
  for (const Case& c : cases) EXPECT_EQ(Stripped(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace po::vim
