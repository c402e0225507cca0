#pragma once
// The listing that SHOWMINE (private mailing lists) and SHOWSHRD (public
// mailing lists) share: each list's title and its participants' names, or
// only the titles, or only the list with a wanted title.

#include <string>

#include "engine/flat/flat_api.h"
#include "tools/common/tool_table.h"

namespace po {

// Own options of both tools.
inline constexpr int kRosterOption = 4;  // "ROSTER*": the wanted title
inline constexpr int kBriefOption = 5;   // "BRIEF": titles only

// The table of either tool: the title as the extra word (also from
// "ROSTER*", upper-cased), "login error" on a failed log-in.
ToolTable MailingListToolTable(const char* banner_name, const char* usage_first_line, const char* closing_line);

struct ListingChoice {
  // Empty: every list. Otherwise only the list of exactly this title (case
  // included).
  std::string wanted_title;
  bool brief = false;
  // SHOWMINE ends at once on a failed title read; SHOWSHRD first prints the
  // engine's text and "aborting program".
  bool explain_title_failure = false;
};

// Prints the current list of `lists` and every one after it (NextEntry);
// the caller has found the first with FirstEntry. The exit
// code: kExitSuccess, or kExitFailure after the failed step's message.
int PrintMailingLists(Session* session, EngineObject* lists, const ListingChoice& choice);

}  // namespace po
