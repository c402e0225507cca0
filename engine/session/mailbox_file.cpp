/*
 * Turns a user number into the path of a mailbox file, then uses that path to look for the file,
 * build its page table or open it. A name that cannot be formed comes back empty, and the callers
 * turn that into null or false.
 */
#include "engine/session/mailbox_file.h"

#include <array>

#include "engine/base/text_helpers.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "platform/env.h"

namespace po {

std::string MailboxFileName(const Session& session, std::int32_t number) {
  std::array<char, 512> name{};
  if (!FormatUserFileName(name.data(), name.size(), session.directory().c_str(), number)) return {};
  return name.data();
}

std::unique_ptr<UserPT> MailboxTable(Session& session, std::int32_t number) {
  const std::string name = MailboxFileName(session, number);
  if (name.empty()) return nullptr;
  // Dirvault's table must exist by now, because the new table is given a pointer to its cipher.
  auto file = std::make_unique<UserPT>(&session, number, name, &session.post_office_table()->cipher());
  file->set_log(session.log());
  return file;
}

bool MailboxFileExists(Session& session, std::int32_t number) {
  const std::string name = MailboxFileName(session, number);
  return !name.empty() && CurrentEnv()->FileExists(name);
}

std::unique_ptr<UserPT> OpenMailboxFile(Session& session, std::int32_t number, std::uint16_t mode) {
  std::unique_ptr<UserPT> file = MailboxTable(session, number);
  // A table that fails to open is destroyed on return, so callers receive either an open file or
  // null.
  if (!file || !file->Open(mode)) return nullptr;
  return file;
}

std::uint16_t MailboxWriteMode(const Session& session) {
  return session.read_only() ? kOpenReadOnly : kOpenReadWrite;
}

}  // namespace po
