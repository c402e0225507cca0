#pragma once
// What the start-up hands to the archiver's engine: the reset before the
// options are read, and the program's texts and forms for the error log.

#include <functional>
#include <string>

#include "archiver/date_text.h"

namespace po::archiver {

struct ArchiverState;
class ResourceTexts;

// Both database file objects reset, every cache page free, no handle bound
// to a cipher context, and the file layer's read-only flag as the state's.
void ResetEngine(ArchiverState& state);

// The error-log words from the resource texts 491 to 498 and 766, today's
// date and the time in the country's forms, and the user's display name
// from `user_name`. `texts` must outlive the engine's use of them.
void UseLogTexts(ResourceTexts& texts, const CountrySettings& country, std::function<std::string()> user_name);

}  // namespace po::archiver
