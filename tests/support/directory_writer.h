#pragma once
// Fills a blank post office (PostOfficeBuilder) with a directory, written
// directly from the stored formats: the entries in name order with their
// names, comments and location records, the entry-number table and the
// user-number bitmap, the hashed name index and a two-level letter index,
// the entry and remote counts, the administrator number, the profile
// chain with the password policy, and a mailbox file in the new-mailbox
// layout for every entry that has one. It does not use the engine's own
// allocator or directory upkeep, so tests can hold the engine's reading
// against an independent writer.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/date_time.h"
#include "engine/files/db_page.h"
#include "tests/support/post_office_builder.h"

namespace po::test {

struct EntryValues {
  // As typed: "Smith, John" is stored in two parts, "HQ" in one.
  std::string name;
  // EntryFlags; 0 is a local user.
  std::uint16_t flags = 0;
  // 0: the next free number.
  std::int32_t number = 0;
  std::string comment;
  // A location record is written when there is an address or a link.
  std::string address;
  std::int32_t linked_number = 0;
  DateStamp login_date;
  TimeStamp login_time;

  // The mailbox file (written unless flags has 0x8000, which aliases and
  // entries reached through a hub always get):
  // nullopt: no password stored (DBP 0, length word 0); "": the empty
  // password (DBP 0, length word 1); else the text's stored form.
  std::optional<std::string> password = std::string("pw");
  // The date of the last password change; nullopt: today.
  std::optional<DateStamp> password_changed;
  std::uint16_t failed_logins = 0;
  bool locked_out = false;
  // A profile record of type 2 in the mailbox file, when set.
  std::optional<std::uint16_t> mailbox_policy_lifetime;
};

struct PolicyValues {
  std::uint16_t flags = 0;
  // Minimum password length - 1; -1: no password required.
  std::int16_t min_length_less_one = -1;
  std::uint16_t lifetime_days = 0;
  std::uint16_t allowed_failures = 0;
};

struct WrittenEntry {
  DBP dbp = 0;
  std::int32_t number = 0;
};

class DirectoryWriter {
 public:
  // The builder must have built its blank post office already.
  explicit DirectoryWriter(const PostOfficeBuilder& builder);

  DirectoryWriter& Add(EntryValues entry);
  // Writes a profile chain with this policy (type 2).
  DirectoryWriter& Policy(const PolicyValues& policy);
  // Adds a message options record (type 3) with this word at +4.
  DirectoryWriter& MessageOptions(std::uint16_t word);
  // The administrator number stored at header 120 (stored as given: 0
  // stays 0).
  DirectoryWriter& Administrator(std::int32_t number);
  // The number of name index buckets; never 0 (the writer refuses it).
  DirectoryWriter& Buckets(std::uint16_t count);
  DirectoryWriter& LetterIndex(bool on);

  // Writes dirvault and the mailbox files.
  void Write();

  // After Write: where each entry went, by the name as given.
  const WrittenEntry& Entry(const std::string& name) const { return written_.at(name); }
  // The host path of the user's mailbox file.
  std::string MailboxPath(std::int32_t number) const;

 private:
  struct Pending;
  void AssignNumbers();
  void WriteMailbox(const Pending& entry, const FileCipher& dirvault_context) const;

  const PostOfficeBuilder& builder_;
  std::vector<EntryValues> entries_;
  std::optional<PolicyValues> policy_;
  std::optional<std::uint16_t> message_options_;
  std::int32_t administrator_ = 1;
  std::uint16_t buckets_ = 7;
  bool letter_index_ = true;
  std::map<std::string, WrittenEntry> written_;
};

}  // namespace po::test
