#include "tests/support/po_admin_builder.h"

#include <stdexcept>

#include "engine/attribute_code.h"
#include "engine/db_header.h"
#include "engine/flat_api.h"
#include "engine/page_table.h"
#include "engine/user_pt.h"
#include "tests/support/post_office_builder.h"

namespace po::test {
namespace {

[[noreturn]] void Refused(const std::string& what, EngineError code) {
  throw std::runtime_error(what + ": engine error " + std::to_string(code));
}

// Gives the blank post office a name index when it has none: the one piece
// of a directory that no engine call makes.
void EnsureNameIndex(const PostOfficeBuilder& builder, std::uint16_t buckets) {
  Session session(builder.directory(), "", 0, 0);
  EngineError opened = session.OpenPostOffice();
  if (opened != err::kOk) Refused("opening " + builder.directory(), opened);
  PageTable& dirvault = *session.post_office_table();
  if (dirvault.ReadWord(header::kNameBucketCount) == 0) {
    UpdateScope update(dirvault);
    dirvault.WriteWord(header::kNameBucketCount, buckets);
    update.Commit();
  }
  session.ClosePostOffice();
}

}  // namespace

PostOfficeAdmin::PostOfficeAdmin(const PostOfficeBuilder& builder, AdminSetup setup) {
  EnsureNameIndex(builder, setup.name_buckets);
  session_ = CreateSession(builder.directory().c_str());
  if (session_ == nullptr) throw std::runtime_error("no session on " + builder.directory());
  EngineError login = LoginSession(session_, builder.setup().name.c_str(), builder.setup().password.c_str());
  if (login != err::kOk || GetLoginState(session_) != 3) {
    DeleteSession(session_);
    session_ = nullptr;
    Refused("post-office log-in to " + builder.directory(), login);
  }
  directory_ = OpenObject(session_, nullptr, object_type::kDirectory);
  if (directory_ == nullptr) {
    Finish();
    throw std::runtime_error("no directory cursor on " + builder.directory());
  }
}

PostOfficeAdmin::~PostOfficeAdmin() {
  try {
    Finish();
  } catch (...) {
    // A destructor never throws; a fatal error here has ended the session.
  }
}

PostOfficeAdmin& PostOfficeAdmin::AddLocalUser(const std::string& name, const std::string& password,
                                               const std::string& comment) {
  return Add(name, 'L', comment, "", password);
}

PostOfficeAdmin& PostOfficeAdmin::AddRemoteUser(const std::string& name, const std::string& address,
                                                const std::string& comment) {
  return Add(name, 'R', comment, address, "");
}

PostOfficeAdmin& PostOfficeAdmin::AddPostOffice(const std::string& name, const std::string& address) {
  return Add(name, 'P', "", address, "");
}

PostOfficeAdmin& PostOfficeAdmin::AddAlias(const std::string& name, const std::string& target) {
  return Add(name, 'A', "", target, "");
}

EngineError PostOfficeAdmin::TryAdd(const std::string& name, char kind, const std::string& comment,
                                    const std::string& address, const std::string& password) {
  if (directory_ == nullptr) return err::kFailure;
  return CreateDirectoryEntry(directory_, name.c_str(), kind, comment.c_str(), address.c_str(),
                              password.c_str());
}

PostOfficeAdmin& PostOfficeAdmin::Add(const std::string& name, char kind, const std::string& comment,
                                      const std::string& address, const std::string& password) {
  EngineError added = TryAdd(name, kind, comment, address, password);
  if (added != err::kOk) Refused(std::string("adding ") + kind + " " + name, added);
  return *this;
}

std::int32_t PostOfficeAdmin::UserNumber(const std::string& name) {
  if (directory_ == nullptr) return 0;
  if (FindEntry(directory_, MakeAttribute(kAttrText, 3), name.c_str(), find_mode::kExact) == 0) return 0;
  std::uint32_t number = 0;
  if (GetAttribute(directory_, MakeAttribute(kAttrLong, 9), &number, sizeof number) != err::kOk) return 0;
  return static_cast<std::int32_t>(number);
}

void PostOfficeAdmin::Finish() {
  if (directory_ != nullptr) CloseObject(directory_);
  directory_ = nullptr;
  if (session_ == nullptr) return;
  Session* session = session_;
  session_ = nullptr;
  LogoutSession(session);
  DeleteSession(session);
}

}  // namespace po::test
