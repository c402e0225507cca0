#pragma once
// A post office for the end-to-end runs of shelver, made through the mail
// engine: users, an alias, a remote user and a post office added by the
// engine's own upkeep, and (written from the stored format, since no engine
// call creates one) a password policy. Its directory is drive P: of the
// runs.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/date_time.h"
#include "tests/support/directory_writer.h"
#include "tests/support/page_image.h"
#include "tests/support/post_office_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_process.h"

namespace po::archiver {

// The users of the post office, numbered by the engine in this order.
inline constexpr std::int32_t kElena = 1;  // "Garcia, Elena", "maple"
inline constexpr std::int32_t kJane = 2;   // "Smith, Jane", "winter42"
inline constexpr std::int32_t kRobert = 3;  // "Brown, Robert", no password

// The stored password length of a mailbox file: 1 with no stored form is
// the empty password.
inline constexpr std::uint32_t kEmptyPasswordStored = 60;

// What the user record of a mailbox holds.
struct UserRecordState {
  std::uint16_t failed_logins = 0;
  bool locked = false;
  std::uint32_t change_date = 0;
};

class ShelverPostOffice {
 public:
  // `cipher_kind` 0 keeps the files plain; 1 and 2 use the real cipher.
  explicit ShelverPostOffice(std::uint8_t cipher_kind = 0, test::PostOfficeSetup setup = {});
  ~ShelverPostOffice();

  // Writes a LoginPolicy (profile type 2) into dirvault.
  void SetPolicy(const test::PolicyValues& policy);
  // Changes a user record of a mailbox file.
  void SetUserRecord(std::int32_t number, const UserRecordState& state);
  UserRecordState UserRecord(std::int32_t number);
  // Changes a word of a mailbox file's header.
  void SetMailboxWord(std::int32_t number, std::uint32_t dbp, std::uint16_t value);
  // Reads a word or a long of a mailbox file.
  std::uint16_t MailboxWord(std::int32_t number, std::uint32_t dbp);
  std::uint32_t MailboxLong(std::int32_t number, std::uint32_t dbp);
  // Changes a long of a mailbox file.
  void SetMailboxLong(std::int32_t number, std::uint32_t dbp, std::uint32_t value);
  // Reads a long of dirvault.
  std::uint32_t DirvaultLong(std::uint32_t dbp);
  // Changes a word or a byte of dirvault.
  void SetDirvaultWord(std::uint32_t dbp, std::uint16_t value);
  void SetDirvaultByte(std::uint32_t dbp, std::uint8_t value);
  void SetDirvaultLong(std::uint32_t dbp, std::uint32_t value);
  // The DBP of the directory entry of user `number` in dirvault.
  std::uint32_t EntryOf(std::int32_t number);
  // The log-in stamp of the entry of user `number`.
  DateStamp LoginDate(std::int32_t number);
  // LoginSession's result for the user through the mail engine.
  int EngineLogin(const std::string& name, const std::string& password);

  // Runs shelver with the words, the input, drive P: on the post office
  // and the extra environment settings.
  test::ToolOutput Run(const std::vector<std::string>& args, const std::string& input = "",
                       std::vector<std::string> env = {});
  test::ToolCall Call(const std::vector<std::string>& args, const std::string& input = "",
                      std::vector<std::string> env = {});

  const std::string& directory() const { return dir_.path(); }
  test::PostOfficeBuilder& builder() { return builder_; }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  std::string MailboxPath(std::int32_t number) const;
  void ReadMailbox(std::int32_t number, const std::function<void(test::PageImage&)>& read);

  test::TempDir dir_;
  test::TempDir work_;
  test::PostOfficeBuilder builder_;
};

// A day stored as the mail engine or SHELVER stores it, as the same day.
bool SameDay(DateStamp a, DateStamp b);

}  // namespace po::archiver
