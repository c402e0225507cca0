#pragma once
// Fills a blank post office (PostOfficeBuilder) with its directory through
// the engine's own upkeep, as an administrator would: it logs in under the
// post office's own name and password and adds local users (each with a
// mailbox file and a password), remote users, other post offices and
// aliases with the flat call CreateDirectoryEntry. The engine decides the
// user numbers, the chain order, the indexes and the counts.
//
//   PostOfficeBuilder builder(dir.path());
//   builder.Build();
//   PostOfficeAdmin admin(builder);
//   admin.AddLocalUser("Smith, John", "pw")
//        .AddPostOffice("BRANCH")
//        .AddRemoteUser("Jones, Ann", "BRANCH")
//        .AddAlias("Boss", "Smith, John");
//   admin.Finish();  // logs out; the post office is ready for programs
//
// Every call that the engine refuses throws std::runtime_error naming the
// entry and the engine error; TryAdd gives the code instead.
//
// The engine numbers the entries 1, 2, 3, ... in the order they are added
// (the lowest free user number); the mailbox file of user n is usr0000n.
// The administrator number of the blank post office stays 0, which the
// log-in counts as user 1. The end of the log-in (Finish) runs the
// post-office log-out: the list clean-up, and the directory-update text when
// the post office asks for it (flag 0x02 and AdminSetup::exchange).

#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/engine_error.h"

namespace po {
class EngineObject;
class Session;
}  // namespace po

namespace po::test {

class PostOfficeBuilder;

// The directory-exchange defaults (dirvault's profile record of type 1).
struct ExchangeDefaults {
  // Bit 0 of word +2: directory changes are recorded for the update text.
  bool record_changes = true;
  // Words +4 and +6: the settings of post offices and of plain remote
  // users (bit 0: their changes are recorded; bits 1-3: they are
  // participants of "##Directory Updates"). Other entries have 17.
  std::uint16_t post_office_setting = 17;
  std::uint16_t remote_setting = 17;
};

struct AdminSetup {
  // Buckets of the name index. A blank post office has none, and nothing in
  // the engine creates them, so they are written into dirvault's header
  // before the log-in when it has none.
  std::uint16_t name_buckets = 7;
  // When set, a profile record of type 1 with these defaults is added to
  // dirvault before the log-in (no engine call makes profile records).
  std::optional<ExchangeDefaults> exchange;
  // When set, a message options record (dirvault's profile record of type
  // 3, key 0x20000008) with this options word at +4 is added before the
  // log-in. Bit 0: sent messages are never copied into "Message Log".
  std::optional<std::uint16_t> message_options;
  // When set and dirvault has no letter index, an empty one of two levels
  // (a node for the first letter and one under each letter A to Z for the
  // second) is written before the log-in; the upkeep keeps it filled, and
  // the insertion of a new name then starts near its place instead of at
  // the head of the chain. No engine call makes the nodes.
  bool letter_index = false;
  // Levels of that letter index: 2, or 3 for a large directory (a node
  // under each letter of the second level too).
  int letter_index_levels = 2;
};

class PostOfficeAdmin {
 public:
  // Logs in to the post office that `builder` has built, under its own
  // name and password. Throws when the log-in fails.
  explicit PostOfficeAdmin(const PostOfficeBuilder& builder, AdminSetup setup = {});
  // Logs out when Finish was not called.
  ~PostOfficeAdmin();
  PostOfficeAdmin(const PostOfficeAdmin&) = delete;
  PostOfficeAdmin& operator=(const PostOfficeAdmin&) = delete;

  // A local user ("Last, First" or a one-part name) with a mailbox file and
  // the password (empty: none stored).
  PostOfficeAdmin& AddLocalUser(const std::string& name, const std::string& password,
                                const std::string& comment = "");
  // A remote user; an address that names another entry links it (to a post
  // office: reached through that hub; to any other entry: an alias).
  PostOfficeAdmin& AddRemoteUser(const std::string& name, const std::string& address,
                                 const std::string& comment = "");
  // Another post office; an address with ':' before any blank is a path.
  PostOfficeAdmin& AddPostOffice(const std::string& name, const std::string& address = "");
  // An alias of the entry named `target`.
  PostOfficeAdmin& AddAlias(const std::string& name, const std::string& target);

  // CreateDirectoryEntry with these arguments: its engine error code.
  EngineError TryAdd(const std::string& name, char kind, const std::string& comment = "",
                     const std::string& address = "", const std::string& password = "");

  // The user number the engine gave the entry of that name; 0 when none.
  std::int32_t UserNumber(const std::string& name);

  // Logs out (which ends the post-office log-in) and deletes the session.
  void Finish();

  // The session and the directory cursor while logged in (null after
  // Finish), for tests that go on with their own engine calls.
  Session* session() const { return session_; }
  EngineObject* directory() const { return directory_; }

 private:
  PostOfficeAdmin& Add(const std::string& name, char kind, const std::string& comment,
                       const std::string& address, const std::string& password);

  Session* session_ = nullptr;
  EngineObject* directory_ = nullptr;
};

}  // namespace po::test
