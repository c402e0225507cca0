/*
 * Holds a session's identity and directory, builds paths inside that directory, and gives engine
 * code one exit for fatal errors.
 */
#include "engine/session.h"

#include <utility>

namespace po {

Session::Session(std::string directory, std::string client_name, std::uint16_t client_version,
                 int /*cache_kilobytes*/)
    : directory_(std::move(directory)), client_name_(std::move(client_name)), client_version_(client_version) {
  if (!directory_.empty() && directory_.back() == '\\') directory_.pop_back();
}

Session::~Session() = default;

void Session::Fail(Session* session, EngineError code) {
  if (session != nullptr) {
    // The flag is cleared before the callback runs, so code called from there already sees the
    // session as unusable.
    session->usable_ = 0;
    if (session->error_callback_ != nullptr) session->error_callback_(code, 0, 0, 0);
  }
  RaiseFatal(code);
}

std::string Session::JoinPath(const std::string& name) const { return directory_ + "\\" + name; }

}  // namespace po
