#pragma once
// The post office the reliability tests work on: the demonstration office
// with a board and messages in inboxes, a folder and the board, built
// through the engine; the consistency checker over it; copies of its files
// to go back to; and edits of its stored pages for tests that damage it.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/flat/flat_api.h"
#include "engine/files/file_cipher.h"
#include "tests/support/post_office_check.h"
#include "tests/support/post_office_fixture.h"
#include "tests/support/sample_post_office.h"

namespace po::test {

class PageImage;

// The office's board, the folder the stations keep messages in, the
// folder drafts are saved into, and the users the tests send as (with
// passwords).
inline constexpr char kNewsBoard[] = "News";
inline constexpr char kFolder[] = "Kept";
inline constexpr char kDrafts[] = "Drafts";
inline constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);

struct ObjectCloser {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using Object = std::unique_ptr<EngineObject, ObjectCloser>;

// A size setting of the longer runs: the environment variable's positive
// value, else `fallback`.
int Setting(const char* name, int fallback);

struct OfficeUser {
  std::string name;
  std::string password;
  std::int32_t number = 0;
};
// The local users (the demonstration office's and ten desks), numbered as
// built.
const std::vector<OfficeUser>& OfficeUsers();

// The plan of the office.
SamplePostOfficeSetup ReliabilityOfficePlan();

class ReliabilityTest : public PostOfficeTest {
 public:
  void BuildOffice();
  const std::string& directory() const { return dir_.path(); }
  // Where the stations' content streams keep their scratch files.
  const std::string& scratch() const { return scratch_.path(); }
  const FileCipher& root_source() const { return root_source_; }

  PostOfficeCheck Check() const { return CheckPostOffice(directory(), root_source_); }
  // Whether the user logs in to the office with the password.
  bool LogsIn(const std::string& name, const std::string& password) const;

  // The bytes of every file of the office, and putting them back.
  std::map<std::string, std::string> Snapshot() const;
  void Restore(const std::map<std::string, std::string>& files) const;

  void EditDirvault(const std::function<void(PageImage&)>& edit) const;
  void EditMailbox(std::int32_t number, const std::function<void(PageImage&)>& edit) const;

 private:
  FileCipher root_source_;
  TempDir scratch_;
};

}  // namespace po::test
