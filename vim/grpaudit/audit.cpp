/*
 * Runs two nested walks that fetch one item per VIM call: the outer takes the public lists, the
 * inner the participants of each, whose names are matched against the directory. `position`
 * carries a walk from one call to the next and `more` ends it. The inner walk names its list by
 * the reference the outer one delivered. A failing call leaves through the exception
 * ReportVimError throws, so the loops need no error branches of their own.
 */
#include "vim/grpaudit/audit.h"

#include <array>
#include <string>

#include "tools/common/tool_output.h"
#include "vim/grpaudit/vim_error_report.h"

namespace po::grpaudit {
namespace {

constexpr std::uint32_t kEveryEntity = 58;
constexpr std::uint32_t kItemName = 53;
constexpr std::uint32_t kItemReference = 76;
constexpr std::uint32_t kExactMatch = '$';
constexpr std::uint16_t kNoMatch = 19;

VimHandle OpenBook(VimHandle session, const char* name, const char* label) {
  VimHandle book = VIM_NO_HANDLE;
  ReportVimError(VIMOpenAddressBook(session, name, &book), label);
  return book;
}

struct PublicList {
  VimRef reference{};
  std::array<char, 1024> name{};
};

// True when the member is in the directory.
bool InDirectory(VimHandle directory, const char* member) {
  VimRef start{0, 0};
  const VimStatus status = VIMMatchAddressBook(directory, VimRef{0, 0}, 0, kItemName, member, kExactMatch, &start,
                                               nullptr);
  if (status == 0) return true;
  // Code 19 means absent only without an engine code. With one it goes on to ReportVimError, so an
  // engine failure is not counted as a missing participant.
  if (VIM_STATUS_CODE(status) == kNoMatch && VIM_ENGINE_CODE(status) == 0) return false;
  ReportVimError(status, "VIM match address book entry error");
  // A status whose low word is 0 but which carries an engine code reports
  // nothing; it is no match either.
  return true;
}

std::uint32_t AuditMembers(VimHandle public_lists, VimHandle directory, const PublicList& list) {
  std::uint32_t missing = 0;
  std::uint32_t position = 0;
  std::uint16_t more = 1;
  while (more != 0) {
    VimAddress member{};
    VimAttrDesc descriptor{kItemName, sizeof member, &member};
    // Set anew on each turn, since the call replaces the limit with the number delivered.
    std::uint16_t count = 1;
    ReportVimError(VIMEnumerateGroupMembers(public_lists, list.reference, nullptr, &position, 1, 1, &descriptor,
                                            &count, &more),
                   "VIM enumerate group member error");
    // A list without participants delivers nothing and clears `more`, so this leads out of the
    // loop.
    if (count == 0) continue;
    member.address[sizeof member.address - 1] = 0;
    if (InDirectory(directory, member.address)) continue;
    PrintLine(std::string(member.address) + " is in \"" + list.name.data() + "\" but is not in the directory");
    ++missing;
  }
  return missing;
}

}  // namespace

std::uint32_t AuditPublicLists(VimHandle session) {
  const VimHandle directory = OpenBook(session, "", "VIM open directory");
  const VimHandle public_lists = OpenBook(session, "VIM_PUBLIC", "VIM open address book error");
  std::uint32_t missing = 0;
  std::uint32_t position = 0;
  std::uint16_t more = 1;
  while (more != 0) {
    PublicList list;
    std::array<VimAttrDesc, 2> descriptors{{{kItemReference, sizeof list.reference, &list.reference},
                                            {kItemName, static_cast<std::uint32_t>(list.name.size()), list.name.data()}}};
    std::uint16_t count = 1;
    ReportVimError(VIMEnumerateAddressBookEntries(public_lists, VimRef{0, 0}, 0, &position, 1, 2, descriptors.data(),
                                                  &count, kEveryEntity, 0, &more),
                   "VIM enumerate address book entry error");
    if (count == 0) break;
    // The name is printed as a C string, so its last byte is made zero however full the buffer
    // came back.
    list.name.back() = 0;
    // Adds up places in lists, not persons: a name absent from the directory but present in three
    // lists counts 3.
    missing += AuditMembers(public_lists, directory, list);
  }
  return missing;
}

void PrintSummary(std::uint32_t missing) {
  if (missing == 0) {
    PrintLine("all mailing list participants are in the directory");
  } else if (missing == 1) {
    PrintLine("there is one participant in a mailing list that is not in the directory");
  } else {
    PrintLine("there are " + std::to_string(missing) + " participants in mailing lists that are not in the directory");
  }
}

}  // namespace po::grpaudit
