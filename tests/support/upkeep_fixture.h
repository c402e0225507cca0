#pragma once
// A fixture for tests of the directory upkeep: a blank post office built in
// a fresh directory (PostOfficeTest), logged in under the post office's own
// name through PostOfficeAdmin, with helpers that select an entry by name
// on the admin's directory cursor and change it through the flat calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/base/attribute_code.h"
#include "engine/base/engine_error.h"
#include "tests/support/directory_audit.h"
#include "tests/support/po_admin_builder.h"
#include "tests/support/post_office_fixture.h"

namespace po::test {

// Attribute codes of the directory cursor.
inline constexpr AttributeCode kDirName = MakeAttribute(kAttrText, 3);
inline constexpr AttributeCode kDirComment = MakeAttribute(kAttrText, 4);
inline constexpr AttributeCode kDirAddress = MakeAttribute(kAttrText, 5);
inline constexpr AttributeCode kDirLinkedText = MakeAttribute(kAttrText, 6);
inline constexpr AttributeCode kDirPassword = MakeAttribute(kAttrText, 39);
inline constexpr AttributeCode kDirFlags = MakeAttribute(kAttrWord, 10);
inline constexpr AttributeCode kDirLetter = MakeAttribute(kAttrWord, 19);
inline constexpr AttributeCode kDirNumber = MakeAttribute(kAttrLong, 9);
inline constexpr AttributeCode kDirLoginDate = MakeAttribute(kAttrLong, 1);

class UpkeepTest : public PostOfficeTest {
 protected:
  // Builds the post office, runs `before_login` on it (to write parts of
  // a directory directly) and logs in as the post office.
  void Open(PostOfficeSetup setup = {}, AdminSetup admin = {}, const std::function<void()>& before_login = {});
  // Logs out (ending the post-office log-in) and logs in again.
  void Reopen();
  void Close();

  EngineObject* dir() const { return admin_->directory(); }
  Session* session() const { return admin_->session(); }
  PostOfficeAdmin& admin() { return *admin_; }

  // Makes the named entry current; false when there is none.
  bool Select(const std::string& name);
  // The changes of the named entry (which must exist).
  EngineError SetText(const std::string& name, AttributeCode code, const std::string& text);
  EngineError SetKind(const std::string& name, char letter);
  EngineError Delete(const std::string& name);

  // Attributes of the named entry.
  std::string Text(const std::string& name, AttributeCode code);
  std::uint32_t Number(const std::string& name, AttributeCode code);

  DirectoryAudit Audit() const { return AuditDirectory(*builder_); }
  // The bytes of a file of the post office ("" when it does not exist).
  std::string FileBytes(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The host path of the mailbox file of user `number`.
  std::string MailboxFile(std::int32_t number) const;

  std::unique_ptr<PostOfficeAdmin> admin_;
  AdminSetup admin_setup_;
};

}  // namespace po::test
