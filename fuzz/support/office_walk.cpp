/*
 * Reads a post office through the engine in three passes: the directory, the boards and public
 * lists, then the mailbox of a logged-in user. OnSession gives each pass a fresh session and
 * swallows a fatal engine error, so a pass cut short by damage does not keep the later ones from
 * running.
 */
#include "fuzz/support/office_walk.h"

#include "engine/base/engine_error.h"
#include "engine/base/string.h"
#include "engine/directory/directory.h"
#include "engine/lists/bboard.h"
#include "engine/lists/inbox.h"
#include "engine/lists/roster.h"
#include "engine/session/session.h"
#include "fuzz/support/titled_walk.h"

namespace po::fuzz {
namespace {

constexpr const char* kNames[] = {"Okafor, Chidi", "Smith, Mary Ann", "brown", "S", "Zz", "HEADOFFICE", ""};

void ReadDirectory(Session& session) {
  Dir dir(&session);
  WalkList(dir, [&] {
    ReadAttributes(dir, {MakeAttribute(kAttrText, 3), MakeAttribute(kAttrText, 4), MakeAttribute(kAttrText, 5),
                         MakeAttribute(kAttrText, 6), MakeAttribute(kAttrText, 7), MakeAttribute(kAttrText, 38),
                         MakeAttribute(kAttrWord, 1), MakeAttribute(kAttrWord, 2), MakeAttribute(kAttrWord, 9),
                         MakeAttribute(kAttrWord, 21), MakeAttribute(kAttrLong, 9)});
  });
  (void)dir.Count();
  (void)dir.Last();
  // Seven names in three modes make 21 look-ups; the text is asked for only after a nonzero
  // answer, when there is a found record to read.
  for (const char* name : kNames) {
    for (int mode : {find_mode::kExact, find_mode::kPrefix, find_mode::kNearest}) {
      if (dir.Find(MakeAttribute(kAttrText, 3), name, mode) != 0) ReadAttributes(dir, {MakeAttribute(kAttrText, 5)});
    }
  }
}

void ReadPostOfficeLists(Session& session) {
  auto reader = OpenSessionTitledFile(&session, true);
  BBoard boards(&session);
  WalkTitled(boards, [&](DBP board) { WalkBoardEntries(*reader, board); });
  PubRoster lists(&session);
  // Participants hang on the list object and follow its current record, so the position that board
  // entries need goes unused here.
  WalkTitled(lists, [&](DBP) { WalkParticipants(lists); });
}

void ReadMailbox(Session& session) {
  auto reader = OpenSessionTitledFile(&session, false);
  Inbox inbox(&session);
  WalkTitled(inbox, [&](DBP container) { WalkMessageLinks(*reader, container); });
  Folder folders(&session);
  WalkTitled(folders, [&](DBP container) { WalkMessageLinks(*reader, container); });
  Roster lists(&session);
  WalkTitled(lists, [&](DBP) { WalkParticipants(lists); });
}

// Each step on a session of its own: a fatal error leaves its session
// unusable.
template <typename Step>
void OnSession(const char* directory, bool login, Step step) {
  try {
    // The session lives inside the try block, so a fatal error destroys it before the handler
    // runs. A failed open or log-in just ends the pass, since damaged input can cause either.
    Session session(directory, "", 0, 0);
    if (session.OpenPostOffice() != err::kOk) return;
    if (login && session.Login("Okafor, Chidi", "baobab") != err::kOk) return;
    step(session);
  } catch (const FatalEngineError&) {
  }
}

}  // namespace

void ReadPostOffice(const char* directory) {
  OnSession(directory, false, [](Session& session) {
    String name;
    session.GetPostOfficeName(name);
    session.GetAdministratorName(name);
    ReadDirectory(session);
  });
  OnSession(directory, false, ReadPostOfficeLists);
  OnSession(directory, true, [](Session& session) {
    (void)session.GetUserDisplayName();
    ReadMailbox(session);
  });
}

}  // namespace po::fuzz
