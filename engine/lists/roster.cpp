/*
 * Turns the participants of a mailing list into recipients of a message, and creates and deletes
 * the lists themselves. Both Add methods send a null source to CreateRecord and an address list to
 * ExpandInto, which walks a Participant cursor over the current record and looks up each user in
 * the directory. PubRoster may first add the list's own title as an address field. Delete empties
 * the participant chain before the titled record goes.
 */
#include "engine/lists/roster.h"

#include "engine/base/engine_error.h"
#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "engine/lists/participant.h"
#include "engine/lists/participant_record.h"
#include "engine/session/session.h"
#include "engine/lists/titled_messages.h"

namespace po {
namespace {

constexpr AttributeCode kUserNumber = MakeAttribute(kAttrLong, 9);
constexpr AttributeCode kRoutePostOffice = MakeAttribute(0, 0x8000);

// Address kinds, as high word : low word.
constexpr std::uint32_t kExpandOnly = 0x20000;        // 2:0
constexpr std::uint32_t kUser = 0x8;                  // 0:8
constexpr std::uint32_t kPrivateListAddress = 0x400;  // 0:1024
constexpr std::uint32_t kPublicMember = 0x800;        // 0:2048
constexpr std::uint32_t kPublicListAddress = 0x2000;  // 0:8192
// Address field kinds of a list's own title.
constexpr std::uint32_t kPrivateListField = 1024;
constexpr std::uint32_t kPublicListField = 8192;

// The kind a participant is added with: a list address expands into its
// members.
std::uint32_t MemberKind(std::uint32_t kind_pair) {
  if (kind_pair == kPublicListAddress) return kPublicMember;
  if (kind_pair == kPrivateListAddress) return kUser;
  return kind_pair;
}

// The DBP of the post office the directory cursor's entry is reached
// through, 0 for a local user.
std::uint32_t RoutePostOffice(EngineObject* directory) {
  // Starts at 0 so that an entry that does not answer the attribute counts as a local user.
  std::uint32_t route = 0;
  directory->GetAttribute(kRoutePostOffice, &route, sizeof route);
  return route;
}

}  // namespace

Roster::Roster(Session* session, std::unique_ptr<TitledFile> file)
    : Roster(session, std::move(file), false, kind::kPrivateLists) {}

Roster::Roster(Session* session, std::unique_ptr<TitledFile> file, bool post_office, ObjectKind kind)
    : Folder(session, std::move(file), post_office, kind, titled_chain::kLists, titled_chain::kLists) {}

std::int16_t Roster::Add(EngineObject* source, std::uint32_t kind_pair, const String* name) {
  if (source == nullptr) return CreateRecord(name);
  if (source->kind() != kind::kAddressList) return err::kFailure;
  return ExpandInto(source, kind_pair);
}

std::int16_t Roster::ExpandInto(EngineObject* address_list, std::uint32_t kind_pair) {
  if (Current() == 0 || titled_file() == nullptr) return err::kFailure;
  OwnedObject directory(OpenObject(session_, nullptr, object_type::kDirectory));
  if (directory.get() == nullptr) return err::kFailure;
  // A public list hands participants of the user's own post office to the
  // recipient list directly.
  std::uint32_t own_route = 0;
  const bool direct = IsPostOfficeList() && kind_pair != kExpandOnly;
  if (direct) {
    std::uint32_t own = session_->user_number();
    // The loop below moves this same directory cursor, so the user's own route is read first. If
    // the user's entry is not found, the route stays 0, the value for local users.
    if (directory.get()->Find(kUserNumber, &own, find_mode::kExact) != 0) own_route = RoutePostOffice(directory.get());
  }
  Participant participants(this);
  bool added = false;
  bool any = false;
  for (std::uint32_t id = participants.First(); id != 0; id = participants.Next()) {
    any = true;
    std::uint32_t number = 0;
    participants.GetAttribute(kUserNumber, &number, sizeof number);
    // A participant whose user has left the directory is skipped, but still counts in `any`.
    if (directory.get()->Find(kUserNumber, &number, find_mode::kExact) == 0) continue;
    const int named = AddressListNamesEntry(address_list, directory.get());
    // A negative answer is an error code and ends the expansion; a positive one skips the entry,
    // so that it is not added twice.
    if (named < 0) return static_cast<std::int16_t>(named);
    if (named > 0) continue;
    std::int16_t result;
    if (direct && RoutePostOffice(directory.get()) == own_route) {
      // The kind is passed on as it came; only the directory's Add gets the one mapped by
      // MemberKind.
      result = AddEntryRecipient(address_list, directory.get(), kind_pair);
    } else {
      result = directory.get()->Add(address_list, MemberKind(kind_pair), nullptr);
    }
    // A full recipient list ends the walk, and recipients added so far stay. Other failures only
    // pass over this participant.
    if (result == err::kFull) return err::kFull;
    if (result == err::kOk) added = true;
  }
  // An empty list is a success. Three participants that are all named already give kFailure, as
  // `any` is true and `added` false.
  return added || !any ? err::kOk : err::kFailure;
}

std::int16_t Roster::Delete() {
  if (Current() == 0 || titled_file() == nullptr) {
    status_ = kStatusNoCurrent;
    return err::kFailure;
  }
  // Checked before the first participant is removed, so a refused call changes nothing.
  if (IsPostOfficeList() && !SessionIsAdministrator()) return err::kPermissionDenied;
  {
    Participant participants(this);
    // A walk over the whole chain first, so that a looping chain is found
    // before anything is removed.
    participants.Count();
    participants.First();
    const std::uint32_t bound = titled_file()->WalkBound(ParticipantRecord::kSize);
    // Each Delete puts the cursor on the first participant left, so the loop takes them from the
    // head until none is current.
    for (std::uint32_t removed = 0; participants.Current() != 0; ++removed) {
      if (removed >= bound) titled_file()->Damaged();
      const std::int16_t result = participants.Delete();
      // Each removal is an update of its own: after an error the list's record remains with the
      // participants not yet removed.
      if (result != err::kOk) return result;
    }
  }
  return DeleteCurrent();
}

PubRoster::PubRoster(Session* session, std::unique_ptr<TitledFile> file)
    : Roster(session, std::move(file), true, kind::kPublicLists) {
  First();
}

std::int16_t PubRoster::Add(EngineObject* source, std::uint32_t kind_pair, const String* name) {
  if (source == nullptr) return CreateRecord(name);
  if (source->kind() != kind::kAddressList) return err::kFailure;
  if (kind_pair == kExpandOnly) return ExpandInto(source, kind_pair);
  if (Current() == 0 || titled_file() == nullptr) return err::kFailure;

  std::uint32_t field_kind = 0;
  // Kinds 0x8 and 0x400 give field kind 1024, 0x800 and 0x2000 give 8192; any other kind leaves 0
  // and adds no field for the list itself.
  if (kind_pair == kUser || kind_pair == kPrivateListAddress) field_kind = kPrivateListField;
  if (kind_pair == kPublicMember || kind_pair == kPublicListAddress) field_kind = kPublicListField;
  if (field_kind != 0) {
    const std::string title = TitledChain::Title(*titled_file(), CurrentRecord());
    const std::int16_t field = AddListAddressField(source, title, field_kind);
    if (field != err::kOk) return field;
    const std::int16_t route = AddOwnRouteAfterForeignAuthor(source);
    if (route != err::kOk) return route;
  }
  // Only a full recipient list is reported. When ExpandInto fails because all members were named
  // before, the caller still gets kOk.
  return ExpandInto(source, kind_pair) == err::kFull ? err::kFull : err::kOk;
}

}  // namespace po
