// SHOWMINE: lists the logged-in user's private mailing lists and their
// participants.

#include "tools/common/engine_handles.h"
#include "tools/common/mailing_list_listing.h"
#include "tools/common/tool_output.h"
#include "tools/common/tool_run.h"

namespace po {
namespace {

ToolTable Table() {
  return MailingListToolTable("SHOWMINE", "Usage: SHOWMINE /Nname /Ppassword [/Ddirectory] [optional parameters]",
                             "SHOWMINE process successful.");
}

int Job(ToolRun& run) {
  ObjectHandle inbox = OpenOwned(run.session(), nullptr, object_type::kInbox);
  if (!inbox) {
    PrintErrorLine("error opening inbox");
    PrintErrorLine("aborting program");
    return kExitFailure;
  }
  ObjectHandle lists = OpenOwned(run.session(), inbox.get(), object_type::kPrivateLists);
  if (!lists) {
    PrintErrorLine("error opening mailing list");
    PrintErrorLine("aborting program");
    return kExitFailure;
  }
  if (FirstEntry(lists.get()) == 0) {
    PrintLine(run.user_name() + " has no mailing lists");
    return kExitSuccess;
  }
  ListingChoice choice;
  choice.wanted_title = run.extra_word();
  choice.brief = run.OptionGiven(kBriefOption);
  return PrintMailingLists(run.session(), lists.get(), choice);
}

}  // namespace
}  // namespace po

int main(int argc, char** argv) { return po::ToolMain(argc, argv, po::Table(), po::Job); }
