/*
 * Sets up and tears down what a session's engine objects share, and carries its fatal-error path.
 * Files enlist in pending_, and Fail walks that list so they drop unwritten changes before
 * RaiseFatal.
 */
#include "engine/session/session.h"

#include <algorithm>
#include <new>
#include <utility>

#include "engine/files/db_header.h"
#include "engine/files/log.h"
#include "engine/files/msg_pt.h"
#include "engine/files/page_cache.h"
#include "engine/files/user_pt.h"

namespace po {

Session::Session(std::string directory, std::string client_name, std::uint16_t client_version,
                 int cache_kilobytes)
    : directory_(std::move(directory)), client_name_(std::move(client_name)), client_version_(client_version) {
  // JoinPath adds its own separator: "C:\po\" is stored as "C:\po" and joins to "C:\po\dirvault".
  // The trim must precede the log's JoinPath call below.
  if (!directory_.empty() && directory_.back() == '\\') directory_.pop_back();
  const int buffers = PageCache::BuffersForKilobytes(cache_kilobytes);
  if (buffers > 0) cache_ = PageCache::Make(buffers);
  // If memory for the log runs out, log_ stays null and the session goes on, so users of log()
  // must test it.
  if (cache_) log_.reset(new (std::nothrow) Log(this, client_name_, JoinPath(kErrorLogName)));
}

Session::~Session() {
  // The files first: their destructors leave the pending list and use the
  // cache, and msgvault is keyed by dirvault's context.
  user_file_.reset();
  message_file_.reset();
  post_office_file_.reset();
}

void Session::Fail(Session* session, EngineError code) {
  if (session != nullptr) {
    // The session is already unusable and its changes are gone when the callback runs.
    session->usable_ = 0;
    session->DiscardPendingChanges();
    if (session->error_callback_ != nullptr) session->error_callback_(code, 0, 0, 0);
  }
  RaiseFatal(code);
}

void Session::DiscardPendingChanges() noexcept {
  // No file may enlist or unlist during this walk, since that would invalidate the loop's
  // iterators.
  for (PendingChanges* file : pending_) file->DiscardPendingChanges();
}

void Session::Enlist(PendingChanges* file) { pending_.push_back(file); }

void Session::Unlist(PendingChanges* file) { std::erase(pending_, file); }

std::string Session::JoinPath(const std::string& name) const { return directory_ + "\\" + name; }

bool Session::IsKnownFormat(std::uint16_t level) { return level == kKnownFormatLevel; }

void Session::DropPostOfficePages() {
  if (post_office_file_) post_office_file_->DropPages();
}

std::unique_ptr<UserPT> Session::SwapUserFile(std::unique_ptr<UserPT> file) {
  std::swap(user_file_, file);
  // After the swap the parameter owns the previous file, possibly null, and ownership passes to
  // the caller.
  return file;
}

bool Session::QueueDeletedUser(std::uint32_t number) {
  try {
    // A failed push_back leaves the queue as it was.
    deleted_users_.push_back(number);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void Session::WithdrawDeletedUser(std::uint32_t number) {
  std::erase(deleted_users_, number);
}

}  // namespace po
