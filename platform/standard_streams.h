#pragma once
// The three standard descriptors at start-up.

namespace po {

// Puts /dev/null, opened read-only, on each of descriptors 0, 1 and 2 that
// is closed. A program started with its standard output closed would
// otherwise get that descriptor back for the first file it opens, and its
// report would be written into that file (a database file, say); this way
// every write to it fails and can be reported, and reads meet the end of
// the input.
void GuardStandardStreams();

}  // namespace po
