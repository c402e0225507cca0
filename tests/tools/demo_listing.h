/*
 * Expected SHOWBOOK output for the tests: they put the tool's banner in front of the listing and
 * the closing line behind it, and compare the whole with what the tool printed.
 */
#pragma once
// What SHOWBOOK lists for the demonstration post office, line by line.

namespace po::test {

// Rows run by name without regard to letter case, so "Bob" stands before "BRANCHNORTH". The
// padding is part of the compared text, up to the blank before each line end.
inline constexpr const char* kDemoListing =
    "Bob                                     a  Brown, Robert                       \n"
    "BRANCHNORTH                             P  N:\\TWDATA         Leeds office      \n"
    "BRANCHSOUTH                             P  S:\\MAIL\\TWDATA    Bristol office    \n"
    "Brown, Robert                           L                    Warehouse         \n"
    "DEPOTEAST                               p  BRANCHNORTH       Hull depot        \n"
    "Dubois, Pierre                          R  MHS:PDUBOIS@PARIS Paris agent       \n"
    "Garcia, Elena                           L                                      \n"
    "Kowalski, Jan                           L                    Night shift       \n"
    "Lindqvist, Anna                         r  BRANCHNORTH       Buyer             \n"
    "Nakamura, Hiroshi                       L                    Sales, Osaka bran \n"
    "Okafor, Chidi                           L                    Postmaster        \n"
    "Smith, Mary Ann                         L                    Accounts          \n";

// Follows the last row; a run that ends before the listing does not print it.
inline constexpr const char* kShowBookClosing = "SHOWBOOK process successful.\n";

}  // namespace po::test
