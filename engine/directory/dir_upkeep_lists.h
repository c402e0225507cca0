#pragma once
// The directory upkeep's work on the titled lists: the participants of the
// bulletin board "##Directory Updates", which follow the entries'
// directory-exchange settings, and the participant check of the clean-up
// at the end of a post-office log-in (engine/directory/dir_upkeep.h,
// PurgeDeletedEntry).

#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

class Folder;
class Session;

namespace upkeep {

// Over the participants of "##Directory Updates" (when the board exists):
// the entry joins them when its setting has any of the bits 0x000E and
// leaves them when it has none. Entry 0 does this for every entry.
void UpdateBoardMembership(Session& session, DBP entry);

// The participant check of one list, the current record of `list`: a
// participant whose user number no longer names a directory entry is
// removed; with the purge flags 0x02 or 0x08 (renames) one whose name is
// no longer its entry's present name is removed and added again from the
// entry, so that it moves to its place in name order. Every participant is
// checked.
void CheckParticipants(Session& session, Folder& list, std::uint32_t purge_flags);

}  // namespace upkeep
}  // namespace po
