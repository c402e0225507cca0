#pragma once
// The consistency checker of a whole post office at rest, read from the
// stored forms (dirvault, the users' mailbox files and msgvault's record
// headers; through the cipher layer, not the engine's page or message
// layers):
//  - the directory: AuditDirectory (directory_audit.h);
//  - the message store: every slot marked in the slot bitmap has a
//    position and a readable live record there; live records and free
//    extents lie inside the used space and overlap nothing; the message
//    count and stored bytes agree with the live records;
//  - containers: each inbox and folder chain holds together (back links,
//    no unlinked link left in it) and its message and unread counts agree
//    with its links; the main record's totals agree with the counted
//    containers; the folder count agrees with the chain;
//  - references: every message link and board entry names a live record
//    with the same sequence number, and each live record's reference count
//    equals the references that name it;
//  - boards (checked apart, small): live entries agree with the message
//    count and lie at or below the last message number; every read pointer
//    lies at or below it.
// At rest no station holds a pending reference, so a reference count above
// the references found is space no link names: a leak, reported apart from
// the faults (a station killed inside an update may leave one, never a
// fault).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/files/file_cipher.h"

namespace po::test {

class PostOfficeBuilder;

struct PostOfficeCheck {
  // A link to a freed, unwritten or other record, a broken chain, a counter
  // that disagrees, overlapping space: the post office does not hold
  // together.
  std::vector<std::string> faults;
  // A counter that disagrees with what it counts: a container's message
  // or unread count, a file's totals or folder count, the message store's
  // count and stored bytes. (A station killed between the page writes of
  // one update can leave one behind: only a journal would prevent that.)
  std::vector<std::string> counters;
  // Space nothing names: a live record whose count is above its
  // references, a marked slot whose record is no longer live, was never
  // written or has no position, a freed slot that kept its position (a
  // link that names any of these is a fault); and a link marked
  // unlinked but still in its chain (finished by its next delete).
  std::vector<std::string> leaks;

  // What was read.
  std::size_t records = 0;
  std::size_t links = 0;
  std::size_t board_entries = 0;
  std::size_t mailboxes = 0;

  bool Clean() const { return faults.empty() && counters.empty() && leaks.empty(); }
  // The findings, one a line, faults first ("" when clean).
  std::string Report() const;
};

// Checks the post office in `directory`; `root_source` is the root key of
// its dirvault.
PostOfficeCheck CheckPostOffice(const std::string& directory, const FileCipher& root_source);
PostOfficeCheck CheckPostOffice(const PostOfficeBuilder& builder);

}  // namespace po::test
