#pragma once
// Titles that the mail system stamps with a date and a time at their end
// ("Minutes 3/14/93 9:05"): the stamp and the blank before it come off.

namespace po::vim {

// Removes, in place, a trailing "month/day/year hour:minute" (each field
// of one or two digits: month 0-99, day 1-31, year 0-99, hour 0-23,
// minute 0-59) together with the blank before it. A text with fewer than
// two blanks, one that is only white space before the stamp, or one whose
// end does not read as a stamp is left as it is.
void StripTrailingStamp(char* text);

}  // namespace po::vim
