// Setting the password of an entry's mailbox, as the post office does it.

#include "engine/directory/dir_upkeep.h"
#include "engine/directory/dir_upkeep_mailbox.h"
#include "engine/session/login_policy.h"
#include "engine/session/login_support.h"
#include "engine/files/page_table.h"
#include "engine/session/profile.h"

namespace po {

EngineError DirUpkeep::SetUserPassword(std::string_view password) {
  DirectoryEntry entry;
  if (!LoadCurrent(&entry)) return err::kFailure;
  if (password.size() > kLongestPassword) return err::kTooLong;
  const bool has_file = (entry.flags & entry_flag::kNoMailbox) == 0;
  // A post office may have an empty password, so it skips this branch; for other entries an empty
  // password ends in failure, whether or not the kept mark was cleared.
  if (password.empty() && !entry.IsPostOffice()) {
    // A kept mailbox that has emptied meanwhile no longer needs keeping.
    if ((entry.flags & entry_flag::kMailboxKept) != 0 && has_file &&
        upkeep::MailboxIsEmpty(session_, entry.user_number)) {
      UpdateScope update(dirvault_);
      WriteFlags(current_, entry.flags & ~entry_flag::kMailboxKept);
      update.Commit();
    }
    return err::kFailure;
  }
  if (!has_file) {
    if (password.empty()) return err::kFailure;
    if (EngineError made = upkeep::CreateMailbox(session_, entry.user_number); made != err::kOk) return made;
    // The flags change only once the file exists, so a failed creation leaves the entry marked as
    // without a mailbox. The new mailbox is marked as kept.
    UpdateScope update(dirvault_);
    WriteFlags(current_, static_cast<std::uint16_t>((entry.flags & ~entry_flag::kNoMailbox) | entry_flag::kMailboxKept));
    update.Commit();
  }
  return StoreNewPassword(entry.user_number, password);
}

EngineError DirUpkeep::StoreNewPassword(std::int32_t number, std::string_view password) {
  // The policy is read from dirvault at the time of the change, and its expire flag decides
  // whether this password starts out expired.
  const LoginPolicy policy = ReadLoginPolicy(dirvault_);
  const bool expire_at_once = (policy.flags & LoginPolicy::kFlagExpireAdminSet) != 0;
  return upkeep::StoreMailboxPassword(session_, number, password, expire_at_once);
}

}  // namespace po
