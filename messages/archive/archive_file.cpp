#include "messages/archive/archive_file.h"

#include "engine/files/msg_pt.h"
#include "platform/env.h"

namespace po {

std::shared_ptr<MsgPT> OpenArchiveFile(Session* session, const std::string& path, bool create, bool* created) {
  if (created != nullptr) *created = false;
  auto file = std::make_shared<MsgPT>(session, path, nullptr);
  file->RefuseLinks();
  if (file->Open(kOpenReadOnly)) return file;
  // Only a name where nothing exists is made into an archive: whatever is
  // there (a file that cannot be opened, a link, a directory) stays as it
  // was.
  if (!create || file->last_error() != kDosFileNotFound) return nullptr;
  if (!file->CreatePrivateNew()) return nullptr;
  file->Close();
  if (!file->Open(kOpenReadOnly)) return nullptr;
  if (created != nullptr) *created = true;
  return file;
}

ArchiveWriteLock::ArchiveWriteLock(File& file) : file_(file) {
  Env* env = CurrentEnv();
  for (int failures = 0;; ++failures) {
    error_ = env->Lock(file_.handle(), kArchiveLockOffset, kArchiveLockLength);
    if (error_ != kDosLockViolation || failures == kFileRetries) return;
    env->WaitTenths(1);
  }
}

ArchiveWriteLock::~ArchiveWriteLock() {
  // Closing the handle lets go of the lock too, so a failed unlock loses
  // nothing.
  if (error_ == kDosOk) CurrentEnv()->Unlock(file_.handle(), kArchiveLockOffset, kArchiveLockLength);
}

}  // namespace po
