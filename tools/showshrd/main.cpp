// SHOWSHRD: lists the post office's public mailing lists and their
// participants.

#include "tools/common/engine_handles.h"
#include "tools/common/mailing_list_listing.h"
#include "tools/common/tool_output.h"
#include "tools/common/tool_run.h"

namespace po {
namespace {

ToolTable Table() {
  return MailingListToolTable("SHOWSHRD", "Usage: SHOWSHRD /Nname /Ppassword [/Ddirectory] [optional parameters]",
                             "SHOWSHRD proccess successful.");
}

int Job(ToolRun& run) {
  ListingChoice choice;
  choice.wanted_title = run.extra_word();
  // Public list titles begin with '#'; a title given without it gets one.
  if (!choice.wanted_title.empty() && choice.wanted_title.front() != '#') {
    choice.wanted_title = "#" + choice.wanted_title;
  }
  choice.brief = run.OptionGiven(kBriefOption);
  choice.explain_title_failure = true;

  ObjectHandle lists = OpenOwned(run.session(), nullptr, object_type::kPublicLists);
  if (!lists) {
    PrintErrorLine("error opening mailing list");
    return kExitFailure;
  }
  if (FirstEntry(lists.get()) == 0) {
    PrintLine("no mailing lists");
    return kExitSuccess;
  }
  return PrintMailingLists(run.session(), lists.get(), choice);
}

}  // namespace
}  // namespace po

int main(int argc, char** argv) { return po::ToolMain(argc, argv, po::Table(), po::Job); }
