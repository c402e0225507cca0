/*
 * Each public method picks an account and an object type and hands them to AddTitled, which opens
 * a session, logs in, and adds each title followed by its participants. Folders and private lists
 * go under the user's log-in, boards and public lists under the post office's. The first error
 * ends the call, and nothing here takes back the records added before it.
 */
#include "tests/support/list_builder.h"

#include <memory>

#include "engine/flat/flat_api.h"

namespace po::test {
namespace {

constexpr AttributeCode kName = MakeAttribute(kAttrText, 3);

// Runs on every way out of AddTitled once the session exists, including after a refused log-in.
struct SessionCloser {
  void operator()(Session* session) const {
    LogoutSession(session);
    DeleteSession(session);
  }
};
struct ObjectCloser {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using SessionHandle = std::unique_ptr<Session, SessionCloser>;
using ObjectHandle = std::unique_ptr<EngineObject, ObjectCloser>;

// Adds the directory entries named `names` to the participants of the
// list cursor's current record.
EngineError AddParticipants(Session* session, EngineObject* list, const std::vector<std::string>& names) {
  if (names.empty()) return err::kOk;
  ObjectHandle directory(OpenObject(session, nullptr, object_type::kDirectory));
  // Opened with the list as its parent, and anew for each title, so that it belongs to the record
  // AddTitled has just added.
  ObjectHandle participants(OpenObject(session, list, object_type::kParticipants));
  if (!directory || !participants) return err::kFailure;
  for (const std::string& name : names) {
    // The search also leaves the directory cursor on the entry found, and AddFromObject takes that
    // cursor as its source. An unknown name stops the loop with the earlier names already added.
    if (FindEntry(directory.get(), kName, name.c_str(), find_mode::kExact) == 0) return err::kUnknownUser;
    const EngineError added = AddFromObject(participants.get(), directory.get(), 0, nullptr);
    if (added != err::kOk) return added;
  }
  return err::kOk;
}

}  // namespace

ListBuilder::ListBuilder(std::string directory, std::string post_office_name, std::string post_office_password)
    : directory_(std::move(directory)),
      post_office_name_(std::move(post_office_name)),
      post_office_password_(std::move(post_office_password)) {}

EngineError ListBuilder::AddTitled(const std::string& user, const std::string& password, int type,
                                   const std::vector<std::string>& titles,
                                   const std::vector<std::string>& participants) {
  // Declared before the list handle so that it is destroyed after it: the object closes first,
  // then the session logs out and is deleted.
  SessionHandle session(CreateSession(directory_.c_str()));
  if (!session) return err::kFailure;
  const EngineError login = LoginSession(session.get(), user.c_str(), password.c_str());
  if (login != err::kOk) return login;
  ObjectHandle list(OpenObject(session.get(), nullptr, static_cast<ObjectType>(type)));
  if (!list) return err::kFailure;
  for (const std::string& title : titles) {
    const EngineError added = AddNamedEntry(list.get(), title.c_str());
    if (added != err::kOk) return added;
    const EngineError joined = AddParticipants(session.get(), list.get(), participants);
    if (joined != err::kOk) return joined;
  }
  return err::kOk;
}

EngineError ListBuilder::AddFolders(const std::string& user, const std::string& password,
                                    const std::vector<std::string>& titles) {
  // With no participants given, AddParticipants returns before it opens any cursor.
  return AddTitled(user, password, object_type::kFolders, titles, {});
}

EngineError ListBuilder::AddPrivateList(const std::string& user, const std::string& password,
                                        const std::string& title, const std::vector<std::string>& participants) {
  return AddTitled(user, password, object_type::kPrivateLists, {title}, participants);
}

EngineError ListBuilder::AddBoard(const std::string& title, const std::vector<std::string>& participants) {
  return AddTitled(post_office_name_, post_office_password_, object_type::kBulletinBoards, {title}, participants);
}

EngineError ListBuilder::AddPublicList(const std::string& title, const std::vector<std::string>& participants) {
  return AddTitled(post_office_name_, post_office_password_, object_type::kPublicLists, {title}, participants);
}

}  // namespace po::test
