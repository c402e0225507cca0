#pragma once
// A post office with content, for the tools' tests, their benchmark and the
// demonstration run: the blank post office of PostOfficeBuilder, then its
// directory, public mailing lists, users' private mailing lists, bulletin
// boards and messages added through the engine's own calls, as the
// administrator and the users would.

#include <string>
#include <vector>

#include "tests/support/message_poster.h"
#include "tests/support/po_admin_builder.h"
#include "tests/support/post_office_builder.h"

namespace po::test {

// A directory entry as the administrator adds it: the kind letter 'L'
// (local user), 'R' (remote user), 'P' (post office) or 'A' (alias). A
// remote entry whose address names a post office of the directory is
// reached through that hub; an alias's address names its target. Entries
// are numbered from 1 in the order given; number 1 is the administrator.
struct SampleEntry {
  std::string name;
  char kind = 'L';
  std::string address;
  std::string comment;
  std::string password;
};

struct SampleList {
  std::string title;
  // Names as the directory knows them, last name first.
  std::vector<std::string> participants;
  // Seen only by the administrator.
  bool hidden = false;
};

struct SampleOwnLists {
  std::string owner;  // a local user of the entries
  std::vector<SampleList> lists;
};

// A message a local user of the entries posts.
struct SampleMessage {
  std::string author;
  MessageToPost message;
  // The index of an earlier message of the list that this one carries as
  // an attached message (a forward), or -1.
  int attaches = -1;
};

// A recipient (a local user) who marks message `message` (an index of the
// messages) read as soon as it is delivered: in the inbox, or with `board`
// on that board (the board's newest message, which marks the board read
// up to it).
struct SampleReadMark {
  int message = 0;
  std::string reader;
  std::string board;
};

struct SamplePostOfficeSetup {
  PostOfficeSetup office;
  // Buckets of dirvault's name index, as the administrator sized it.
  std::uint16_t name_buckets = AdminSetup{}.name_buckets;
  // Levels of dirvault's letter index (AdminSetup::letter_index_levels).
  int letter_index_levels = AdminSetup{}.letter_index_levels;
  std::vector<SampleEntry> entries;  // added in this order
  std::vector<SampleList> public_lists;
  std::vector<SampleOwnLists> private_lists;
  std::vector<SampleList> boards;        // made by the post office
  std::vector<SampleMessage> messages;   // posted last, in this order
  std::vector<SampleReadMark> read_marks;
};

// A small office of a handful of local users, remote users, post offices
// and aliases with public and private lists, and a few messages in the
// inboxes (several items, priorities, read and unread). Its three bulletin
// boards are, for Elena Garcia, one read (#NEWS), one partly read
// (#CANTEEN) and one empty (#TRAINING).
SamplePostOfficeSetup DemoPostOffice();

// The same office without any mailing list, board or message: all that
// the directory listing and the log-in need.
SamplePostOfficeSetup DemoDirectory();

// Marks the newest message of the logged-in user's inbox, or of the board
// titled `board`, read through the message cursor, as the user's mail
// program would; "" when done, else what failed.
std::string MarkNewestRead(Session* session, const std::string& board = "");

// Builds the post office in the host directory `directory` (which must
// exist) and writes its root key record to `root_key_file` when that is not
// empty. Returns an empty text on success; otherwise which engine call this
// build cannot make yet.
std::string BuildSamplePostOffice(const std::string& directory, const SamplePostOfficeSetup& plan,
                                  const std::string& root_key_file = "");

}  // namespace po::test
