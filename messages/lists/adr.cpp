/*
 * Keeps the address list of a message on two sides: the record's fields, where a name is followed
 * by its routes and alias, and the record's recipient list. A source adds itself by calling back
 * into this list, while an address taken from another list is looked up afresh or routed through a
 * known post office. Fields are written before the recipient, and an address that does not fit
 * whole is taken out again. Deletion goes the other way: the entry is found from the fields, its
 * recipient removed, and only then do the fields go.
 */
#include "messages/lists/adr.h"

#include <cstring>
#include <map>

#include "engine/base/attribute_buffer.h"
#include "engine/base/attribute_code.h"
#include "engine/base/engine_error.h"
#include "engine/base/string.h"
#include "engine/base/text_helpers.h"
#include "engine/directory/directory_lookup.h"
#include "engine/directory/directory_name.h"
#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "messages/lists/par_list.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"

namespace po {
namespace {

constexpr std::uint32_t kFirstField = 32;
constexpr std::uint32_t kCountingMark = 32000;
constexpr AttributeCode kUserNumber = 0x40000009;
constexpr AttributeCode kRoutePostOffice = MakeAttribute(0, 0x8000);
// A chain of post offices longer than this is a damaged directory.
constexpr int kRouteHopLimit = 64;
// Find keys are worked on in a buffer of this size.
constexpr std::size_t kFindKeyBuffer = 128;

// Turns a field type into its address kind bit: type 3 gives 8. A type of 32 or more gives 0,
// since a shift by the word's full width is undefined.
std::uint32_t BitOf(std::uint8_t type) { return type < 32 ? 1u << type : 0; }

// The copy kinds are left out, so FindAddressField does not answer with one.
bool IsUserKind(std::uint32_t bit) {
  return bit == address_kind::kTo || bit == address_kind::kCc || bit == address_kind::kBcc;
}

bool UsesDirectory(std::uint32_t kind) {
  switch (kind) {
    case address_kind::kAuthor: case address_kind::kTo: case address_kind::kToCopy: case address_kind::kCc:
    case address_kind::kCcCopy: case address_kind::kBcc: case address_kind::kBccCopy: return true;
    default: return false;
  }
}

// A hit also makes the record current in `cursor`, and callers rely on that for the Add or Current
// that follows. A null cursor counts as no hit.
std::uint32_t FindByTitle(EngineObject* cursor, const std::string& title) {
  if (cursor == nullptr) return 0;
  return cursor->Find(MakeAttribute(kAttrText, 3), title.c_str(), find_mode::kExact);
}

std::string EntryName(PageTable& dirvault, DBP entry) {
  String name;
  if (GetEntryName(dirvault, entry, name) == 0 || name.Text() == nullptr) return {};
  return name.Text();
}

std::string TextAttribute(EngineObject& object, AttributeCode code) {
  char buffer[256] = {};
  if (object.GetAttribute(code, buffer, sizeof buffer) == nullptr) return {};
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

// The fields and recipients of a message before a source adds to its
// address list. A mailing list that runs out of room half way has already
// appended its own address and handed some participants to the recipient
// list; Restore takes all of that back, so a refused add leaves nothing
// that the caller, told -2, would not expect.
class AddMark {
 public:
  AddMark(HeadBuf& record, ParList* recipients) : record_(record), recipients_(recipients) {
    const std::uint32_t end = record.LoadedLength();
    if (end > kFirstField) fields_.assign(reinterpret_cast<const char*>(record.bytes()) + kFirstField, end - kFirstField);
    for (meQueue::Node* node = recipients != nullptr ? recipients->head() : nullptr; node != nullptr;
         node = node->next.get()) {
      const ParList::Node& recipient = ParList::Of(*node);
      kept_[node->id] = Kept{recipient.uses, recipient.kind, recipient.user_number};
    }
  }

  void Restore() {
    RestoreFields();
    RestoreRecipients();
  }

 private:
  // One kept field with its type and length bytes: a length byte of 5 gives 7 bytes. At a lone
  // last byte the rest is taken, so the length is not read past the end.
  std::string FieldAt(const std::string& bytes, std::size_t at) const {
    const std::size_t size = at + 1 < bytes.size() ? 2u + static_cast<std::uint8_t>(bytes[at + 1]) : bytes.size() - at;
    return bytes.substr(at, size);
  }

  // The add only ever put fields in: every field of the record that does
  // not match the next field kept goes again.
  void RestoreFields() {
    // Cutting the record at its old end would not do, as AddRoute also inserts behind the author.
    // With A B kept and A X B Y now, A matches, X differs from B and goes, B matches, and Y goes
    // because no kept field is left. After a deletion `at` stays put, as the following field has
    // moved down to it.
    std::size_t kept = 0;
    for (std::uint32_t at = kFirstField; at < record_.LoadedLength();) {
      if (!record_.IsField(at)) return;
      const std::string now(reinterpret_cast<const char*>(record_.bytes()) + at, 2u + record_.FieldLength(at));
      if (kept < fields_.size() && FieldAt(fields_, kept) == now) {
        kept += now.size();
        at = record_.NextField(at);
      } else if (!record_.DeleteField(at)) {
        return;
      }
    }
  }

  void RestoreRecipients() {
    if (recipients_ == nullptr) return;
    // Gathered first, because removing a node during the walk would free the link the walk goes on
    // from.
    std::vector<std::uint32_t> added;
    for (meQueue::Node* node = recipients_->head(); node != nullptr; node = node->next.get()) {
      const auto before = kept_.find(node->id);
      if (before == kept_.end()) {
        added.push_back(node->id);
        continue;
      }
      // A recipient named again gained a use, and perhaps a kind that
      // delivers: both go back.
      ParList::Node& recipient = ParList::Of(*node);
      recipient.uses = before->second.uses;
      recipient.kind = before->second.kind;
      recipient.user_number = before->second.user_number;
    }
    for (std::uint32_t id : added) {
      if (recipients_->SetCurrent(id) == id) recipients_->RemoveNode();
    }
  }

  HeadBuf& record_;
  ParList* recipients_;
  std::string fields_;
  struct Kept {
    std::uint16_t uses;
    std::uint32_t kind;
    std::uint32_t user_number;
  };
  std::map<std::uint32_t, Kept> kept_;
};

}  // namespace

// Reads the routes and alias that follow `field` up to the first field of another type. To Ann,
// Route North, Route Hub, Alias annie, To Bob gives North, Hub and the alias annie for Ann. The
// alias is cleared first, so it is empty when there is none or `field` is 0.
std::vector<std::string> RouteAfter(HeadBuf& record, std::uint32_t field, std::string* alias) {
  std::vector<std::string> route;
  if (alias != nullptr) alias->clear();
  if (field == 0) return route;
  for (std::uint32_t at = record.NextField(field); record.IsField(at); at = record.NextField(at)) {
    const std::uint8_t type = record.FieldType(at);
    if (type == field_type::kRoute) {
      route.push_back(record.FieldText(at));
    } else if (type == field_type::kAlias) {
      if (alias != nullptr) *alias = record.FieldText(at);
    } else {
      break;
    }
  }
  return route;
}

Adr::Adr(EngineObject* parent, std::uint32_t selector) : HeadIter(parent, selector) {
  kind_ = kind::kAddressList;
}

Adr::Adr(EngineObject* parent, std::shared_ptr<HeadBuf> record, std::uint32_t selector)
    : HeadIter(parent, std::move(record), selector) {
  kind_ = kind::kAddressList;
}

std::string Adr::OwnPostOfficeName() const {
  String name;
  if (session_ == nullptr || session_->GetPostOfficeName(name) < 0 || name.Text() == nullptr) return {};
  return name.Text();
}

ParList* Adr::Recipients() { return record_ ? record_->RecipientList() : nullptr; }

// Puts the display name together from the address's fields: name Ann, alias annie and routes
// North, Hub give "Ann (annie) at North". Only the first route is shown.
void* Adr::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if (code != kDisplayName) return HeadIter::GetAttribute(code, buffer, size);
  if (buffer == nullptr) return nullptr;
  const std::uint32_t field = current_ != 0 ? CurrentField() : 0;
  if (field == 0) {
    status_ = kStatusNoCurrent;
    return nullptr;
  }
  std::string alias;
  const std::vector<std::string> route = RouteAfter(*record_, field, &alias);
  std::string text = record_->FieldText(field);
  if (!alias.empty()) text += " (" + alias + ")";
  if (!route.empty()) text += " at " + route.front();
  return AnswerText(buffer, size, text);
}

// A name is sought in normalized form, ignoring case. The result is its 1-based number among the
// fields of the selector, not an offset, and becomes the current id.
std::uint32_t Adr::Find(AttributeCode code, const void* key, int mode) {
  if (code != kName) return HeadIter::Find(code, key, mode);
  if (key == nullptr || !record_) return 0;
  char wanted[kUserNameWorkSize] = {};
  const char* text = static_cast<const char*>(key);
  const std::size_t length = strnlen(text, kFindKeyBuffer);
  if (length >= kFindKeyBuffer) return 0;
  std::memcpy(wanted, text, length);
  if (!NormalizeUserName(wanted, sizeof wanted)) return 0;
  std::uint32_t position = kFirstField;
  for (std::uint32_t index = 1;; ++index) {
    const std::uint32_t field = record_->FindField(selector_, &position);
    if (field == 0) return 0;
    if (EqualNoCase(record_->FieldText(field), wanted)) {
      current_ = index;
      restart_ = true;
      return index;
    }
  }
}

// Makes the first of the new addresses current: with 3 before and 5 now that is 4, and when the
// list did not grow, 3. Count comes first because head_link_ must hold the new last id.
void Adr::PositionAfterAdd(std::uint32_t old_last) {
  Count();
  if (old_last == 0) {
    current_ = FirstId();
  } else {
    current_ = old_last < head_link_ ? old_last + 1 : head_link_;
  }
  restart_ = true;
}

// A source that is neither a participant nor an address list adds itself: its own Add gets this
// list as the target and calls back for fields and recipients. The author kind is written as To.
std::int16_t Adr::Add(EngineObject* source, std::uint32_t kind, const String* name) {
  if (source == nullptr || source->Current() == 0 || !record_) return err::kFailure;
  if (kind == address_kind::kAuthor) kind = address_kind::kTo;
  if (source->kind() == kind::kParticipants) {
    // A participant is swapped for the directory entry with its user number, and the add starts
    // again with that entry as the source.
    std::uint32_t number = 0;
    if (source->GetAttribute(kUserNumber, &number, sizeof number) == nullptr) return err::kFailure;
    OwnedObject directory(OpenObject(session_, nullptr, object_type::kDirectory));
    if (!directory || directory->Find(kUserNumber, &number, find_mode::kExact) == 0) return err::kFailure;
    return Add(directory.get(), kind, name);
  }
  const std::uint32_t old_last = Count();
  std::int16_t result;
  if (source->kind() == kind::kAddressList) {
    auto* other = dynamic_cast<Adr*>(source);
    if (other == nullptr) return err::kFailure;
    result = AddResolved(*other, kind, name);
  } else {
    AddMark before(*record_, Recipients());
    result = source->Add(this, kind, name);
    if (result == err::kFull) before.Restore();
  }
  if (result == err::kOk) PositionAfterAdd(old_last);
  return result;
}

// Finds the last post office of the route that the directory knows. The index is 1-based, so 0
// means none: for own office, North, Far with only North known it is 2. The own office is passed
// over but keeps its place in the count.
Adr::Hop Adr::LastKnownHop(const std::vector<std::string>& route) const {
  Hop hop;
  const std::string own = OwnPostOfficeName();
  OwnedObject directory(OpenObject(session_, nullptr, object_type::kDirectory));
  if (!directory) return hop;
  for (std::uint32_t i = 0; i < route.size(); ++i) {
    if (EqualNoCase(route[i], own)) continue;
    const std::uint32_t entry = FindByTitle(directory.get(), route[i]);
    if (entry != 0) hop = Hop{i + 1, entry};
  }
  return hop;
}

// The source's field type picks the list in which the name is looked up; `kind` is what gets
// written. The author's route is read as well, because an address without a route of its own is
// understood from where the message came.
std::int16_t Adr::AddResolved(Adr& source, std::uint32_t kind, const String*) {
  const std::uint32_t field = source.CurrentField();
  if (field == 0) return err::kFailure;
  HeadBuf& from = *source.GetRecord();
  std::uint32_t source_kind = BitOf(from.FieldType(field));
  const std::string name = from.FieldText(field);
  std::string alias;
  const std::vector<std::string> own_route = RouteAfter(from, field, &alias);
  std::uint32_t author_position = kFirstField;
  const std::uint32_t author = from.FindField(field_code::kAuthor, &author_position);
  const std::vector<std::string> author_route = RouteAfter(from, author);
  const Hop author_hop = LastKnownHop(author_route);

  OwnedObject list;
  if (source_kind == address_kind::kBoard) {
    list.reset(OpenObject(session_, nullptr, object_type::kBulletinBoards));
  } else if (source_kind == address_kind::kFolder) {
    list.reset(OpenObject(session_, nullptr, object_type::kFolders));
  } else if (source_kind == address_kind::kToList || source_kind == address_kind::kCcList) {
    // A mailing list is sought here when its address has a route or the author's route has no
    // known hop. Otherwise, or when no list has that title, it is treated as a single user's
    // address: a list kind becomes To or Cc and the name goes through the directory.
    if (!own_route.empty() || author_hop.index == 0) {
      list.reset(OpenObject(session_, nullptr, object_type::kPublicLists));
      if (FindByTitle(list.get(), name) == 0) list.reset();
    }
    if (!list) {
      if (kind == address_kind::kToList) kind = address_kind::kTo;
      if (kind == address_kind::kCcList) kind = address_kind::kCc;
      source_kind = address_kind::kTo;
    }
  } else if (!UsesDirectory(source_kind)) {
    return err::kOk;  // no look-up list: nothing to add
  }
  if (list) {
    // A board or folder that no title matches adds nothing.
    if (FindByTitle(list.get(), name) == 0) return err::kOk;
    return list->Add(this, kind, nullptr);
  }
  return AddThroughDirectory(kind, name, alias, own_route, author_route, author_hop);
}

// An address is local when its own route starts at this office, or when it has no route and the
// author's has no known hop. Anything else is handed to AddRouted.
std::int16_t Adr::AddThroughDirectory(std::uint32_t kind, const std::string& name, const std::string& alias,
                                      const std::vector<std::string>& own_route,
                                      const std::vector<std::string>& author_route, Hop author_hop) {
  const Hop own_hop = LastKnownHop(own_route);
  const bool local = (!own_route.empty() && EqualNoCase(own_route.front(), OwnPostOfficeName())) ||
                     (author_hop.index == 0 && own_route.empty());
  if (!local) return AddRouted(kind, name, own_route, author_route, author_hop, own_hop);
  OwnedObject directory(OpenObject(session_, nullptr, object_type::kDirectory));
  if (!directory) return err::kFailure;
  // The alias is tried only when the name fails, so the directory stands on whichever matched when
  // its Add runs.
  if (FindByTitle(directory.get(), name) == 0 && (alias.empty() || FindByTitle(directory.get(), alias) == 0)) {
    return err::kUnknownUser;
  }
  std::int16_t result = directory->Add(this, kind, nullptr);
  if (result == err::kOk && !alias.empty() && !record_->AppendField(field_code::kAlias, alias.c_str())) {
    result = err::kFull;
  }
  return result;
}

// Writes the name, the hops up to and including the last known one, then the directory's way on
// from there. With own route North, Hub, Far and Hub the last known, North and Hub are copied and
// Far is dropped in favour of what the directory has after Hub.
std::int16_t Adr::AddRouted(std::uint32_t kind, const std::string& name, const std::vector<std::string>& own_route,
                            const std::vector<std::string>& author_route, Hop author_hop, Hop own_hop) {
  const std::vector<std::string>& route = own_route.empty() ? author_route : own_route;
  if ((own_hop.index == 0 && author_hop.index == 0) || route.empty()) return err::kUnknownUser;
  if (FindAddressField(name, &route.front()) != 0) return err::kDuplicateName;
  // Through the last post office of the address's own route that the
  // directory knows, else through the last known hop of the author's.
  const Hop hop = own_hop.index != 0 ? own_hop : author_hop;
  const std::vector<std::string>& hops = own_hop.index != 0 ? own_route : author_route;
  OwnedObject directory(OpenObject(session_, nullptr, object_type::kDirectory));
  ParList* recipients = Recipients();
  // Finding the hop again puts this directory cursor on it for recipients->Add, as LastKnownHop
  // used a cursor of its own. The index is 1-based: 2 means hops[1].
  if (!directory || recipients == nullptr || FindByTitle(directory.get(), hops[hop.index - 1]) != hop.entry) {
    return err::kFailure;
  }
  if (!record_->AppendField(kind, name.c_str())) return err::kFull;
  bool written = true;
  for (std::uint32_t i = 0; written && i < hop.index; ++i) written = AppendRoute(hops[i]);
  written = written && AppendRouteFrom(hop.entry) && AddRoute(nullptr);
  if (!written) {
    // The record is full: the half-written address goes, and no recipient
    // is left behind for it.
    AbandonAddress(kind, name);
    return err::kFull;
  }
  recipients->Add(directory.get(), kind, nullptr);
  return err::kOk;
}

// Matches the text exactly and takes the last hit, since an address just appended stands behind
// older ones of the same name. 0 when there is none.
std::uint32_t Adr::LastAddressNamed(std::uint32_t kind, const std::string& name) {
  std::uint32_t last = 0;
  std::uint32_t position = kFirstField;
  for (std::uint32_t field = record_->FindField(kind, &position); field != 0;
       field = record_->FindField(kind, &position)) {
    if (record_->FieldText(field) == name) last = field;
  }
  return last;
}

bool Adr::AppendRoute(std::string_view post_office) {
  const std::string text(post_office);
  return record_->AppendField(field_code::kRoute, text.c_str());
}

// Appends the offices on the way from `entry`, not `entry` itself. An office that leads nowhere or
// to itself ends the way, and the hop limit ends a ring of several. `routed` is set but not
// cleared here, so the caller starts it at false.
bool Adr::AppendRouteFrom(DBP entry, bool* routed) {
  PageTable* dirvault = session_->post_office_table();
  if (dirvault == nullptr) return false;
  DBP at = entry;
  for (int hops = 0; hops < kRouteHopLimit; ++hops) {
    const DBP next = FindRoutePostOffice(*dirvault, at);
    if (next == 0 || next == at) break;
    if (routed != nullptr) *routed = true;
    if (!AppendRoute(EntryName(*dirvault, next)) || !AddRoute(nullptr)) return false;
    at = next;
  }
  return true;
}

// `appended` stays empty until the name field is in, which tells AbandonAddress whether there is
// anything to take back.
bool Adr::AddEntry(DBP entry, std::uint32_t kind) {
  std::string appended;
  if (AppendEntry(entry, kind, &appended)) return true;
  AbandonAddress(kind, appended);
  return false;
}

bool Adr::AddNamedAddress(std::uint32_t kind, std::string_view name, DBP entry) {
  std::string appended;
  if (AppendNamedAddress(kind, name, entry, &appended)) return true;
  AbandonAddress(kind, appended);
  return false;
}

void Adr::AbandonAddress(std::uint32_t kind, const std::string& appended) {
  if (appended.empty()) return;
  if (const std::uint32_t field = LastAddressNamed(kind, appended); field != 0) DeleteAddressFields(field);
}

// The order is name, routes, alias, because RouteAfter reads them from behind the name. An alias
// entry is written under its target's name, with its own name in the alias field.
bool Adr::AppendEntry(DBP entry, std::uint32_t kind, std::string* appended) {
  PageTable* dirvault = session_ != nullptr ? session_->post_office_table() : nullptr;
  if (dirvault == nullptr || !record_) return false;
  DBP alias = 0;
  if ((GetEntryFlags(*dirvault, entry) & entry_flag::kAlias) != 0) {
    alias = entry;
    entry = ResolveAlias(*dirvault, entry);
    if (entry == 0) return false;
  }
  const std::string name = EntryName(*dirvault, entry);
  if (name.empty() || !record_->AppendField(kind, name.c_str())) return false;
  *appended = name;
  bool routed = false;
  if (!AppendRouteFrom(entry, &routed)) return false;
  if (!routed) {
    // A local entry on a message that came from elsewhere: the reply goes
    // back through this post office.
    std::uint32_t position = kFirstField;
    const std::uint32_t author = record_->FindField(field_code::kAuthor, &position);
    const std::vector<std::string> author_route = author != 0 ? RouteAfter(*record_, author) : std::vector<std::string>{};
    const std::string own = OwnPostOfficeName();
    if (!author_route.empty() && !EqualNoCase(author_route.front(), own) && !AppendRoute(own)) return false;
  }
  if (alias != 0 && !record_->AppendField(field_code::kAlias, EntryName(*dirvault, alias).c_str())) return false;
  return true;
}

// Unlike AppendRouteFrom it begins with `entry` itself: North linked to Hub gives the routes
// North, Hub. An entry of 0 writes the name without a route, and an office linked to itself ends
// the chain.
bool Adr::AppendNamedAddress(std::uint32_t kind, std::string_view name, DBP entry, std::string* appended) {
  PageTable* dirvault = session_ != nullptr ? session_->post_office_table() : nullptr;
  if (dirvault == nullptr || !record_) return false;
  if (!record_->AppendField(kind, std::string(name).c_str())) return false;
  *appended = name;
  DBP at = entry;
  for (int hops = 0; at != 0 && hops < kRouteHopLimit; ++hops) {
    if (!AppendRoute(EntryName(*dirvault, at)) || !AddRoute(nullptr)) return false;
    const DBP next = GetLinkedEntry(*dirvault, at);
    if (next == at) break;
    at = next;
  }
  return true;
}

// An alias is sought under its target's name, as AppendEntry writes it. The post office attribute
// decides the form: 0 asks for an address without a route, otherwise the first route must name
// that office.
std::uint32_t Adr::FindEntry(EngineObject* directory) {
  PageTable* dirvault = session_ != nullptr ? session_->post_office_table() : nullptr;
  if (dirvault == nullptr || directory == nullptr || directory->Current() == 0) return 0;
  DBP entry = directory->Current();
  if ((GetEntryFlags(*dirvault, entry) & entry_flag::kAlias) != 0) entry = ResolveAlias(*dirvault, entry);
  if (entry == 0) return 0;
  const std::string name = EntryName(*dirvault, entry);
  std::uint32_t post_office = 0;
  directory->GetAttribute(kRoutePostOffice, &post_office, sizeof post_office);
  if (post_office == 0) return FindAddressField(name, nullptr);
  const std::string office = EntryName(*dirvault, post_office);
  return FindAddressField(name, &office);
}

// A null `post_office` asks for an address with no route, not for one with any. Ann followed by
// Route North is found with North and not with null; later routes are not compared. Returns the
// field's offset, or 0.
std::uint32_t Adr::FindAddressField(std::string_view name, const std::string* post_office) {
  if (!record_) return 0;
  std::uint32_t position = kFirstField;
  for (std::uint32_t field = record_->FindField(0, &position); field != 0; field = record_->FindField(0, &position)) {
    if (!IsUserKind(BitOf(record_->FieldType(field))) || !EqualNoCase(record_->FieldText(field), name)) continue;
    const std::uint32_t next = record_->NextField(field);
    const bool routed = record_->IsField(next) && record_->FieldType(next) == field_type::kRoute;
    if (post_office == nullptr ? !routed : routed && EqualNoCase(record_->FieldText(next), *post_office)) {
      return field;
    }
  }
  return 0;
}

// Extends the author's route, not that of the address being added. With Author, Route North, To
// and the own office South, South is inserted at the offset of To, so offsets from there on that
// were taken before the call no longer hold. An office already last is not added again, which lets
// callers repeat the call for each hop.
bool Adr::AddRoute(const std::string* post_office) {
  if (!record_) return false;
  const std::string name = post_office != nullptr ? *post_office : OwnPostOfficeName();
  std::uint32_t position = kFirstField;
  const std::uint32_t author = record_->FindField(field_code::kAuthor, &position);
  if (author == 0) return true;  // no author yet: no route to extend
  std::uint32_t end = record_->NextField(author);
  std::string last;
  while (record_->IsField(end) && record_->FieldType(end) == field_type::kRoute) {
    last = record_->FieldText(end);
    end = record_->NextField(end);
  }
  if (!last.empty() && EqualNoCase(last, name)) return true;
  if (!record_->IsField(end)) return record_->AppendField(field_code::kRoute, name.c_str());
  return record_->InsertValue(end, field_code::kRoute, name.c_str());
}

void Adr::RemoveRecipient(std::uint32_t value) {
  ParList* recipients = Recipients();
  if (recipients == nullptr || value == 0) return;
  if (recipients->Find(kRecordIdAttribute, &value, find_mode::kExact) == 0) return;
  // Every use goes: the address is gone, so is the recipient.
  while (recipients->Find(kRecordIdAttribute, &value, find_mode::kExact) != 0) {
    // Delete gives up one use at a time, hence the loop; without this exit a failing one would
    // repeat for ever.
    if (recipients->Delete() != err::kOk) break;
  }
}

void Adr::DeleteAddressFields(std::uint32_t field) {
  // Each deletion moves the next field down to the same offset, so `field` is not advanced. The
  // loop ends at the first field that is neither a route nor an alias.
  record_->DeleteField(field);
  while (record_->IsField(field) &&
         (record_->FieldType(field) == field_type::kRoute || record_->FieldType(field) == field_type::kAlias)) {
    record_->DeleteField(field);
  }
}

// A mailing list stands for several recipients and another address for one, so they are deleted
// differently. The ids are counted anew whatever the result.
std::int16_t Adr::Delete() {
  const std::uint32_t field = current_ != 0 && record_ ? CurrentField() : 0;
  if (field == 0) return err::kFailure;
  const std::uint32_t kind = BitOf(record_->FieldType(field));
  const std::int16_t result =
      (kind & (address_kind::kToList | address_kind::kCcList)) != 0 ? DeleteListAddress(field)
                                                                      : DeleteOtherAddress(field, kind);
  current_ = kCountingMark;
  restart_ = true;
  CountAndStart();
  return result;
}

std::int16_t Adr::DeleteListAddress(std::uint32_t field) {
  OwnedObject directory(OpenObject(session_, nullptr, object_type::kDirectory));
  OwnedObject lists(OpenObject(session_, nullptr, object_type::kPublicLists));
  if (!directory || !lists) return err::kFailure;
  std::uint32_t own_office = 0;
  std::uint32_t user = session_->user_number();
  if (directory->Find(kUserNumber, &user, find_mode::kExact) != 0) {
    directory->GetAttribute(kRoutePostOffice, &own_office, sizeof own_office);
  }
  if (FindByTitle(lists.get(), record_->FieldText(field)) == 0) return err::kOk;
  std::int16_t result = err::kOk;
  OwnedObject participants(OpenObject(session_, lists.get(), object_type::kParticipants));
  if (participants) {
    // Every participant is handled: one missing from the directory must
    // not leave the others behind as hidden recipients.
    for (std::uint32_t id = participants->First(); id != 0; id = participants->Next()) {
      std::uint32_t office = 0;
      participants->GetAttribute(kRoutePostOffice, &office, sizeof office);
      if (office != own_office) continue;
      const std::string name = TextAttribute(*participants, kName);
      if (FindByTitle(directory.get(), name) == 0) {
        result = err::kFailure;
        continue;
      }
      RemoveRecipient(directory->Current());
    }
  }
  // Done even when a participant was missing from the directory; the result then reports that.
  record_->DeleteField(field);
  return result;
}

// The entry is found first, because the look-up reads the fields that are about to go and the
// recipient is known by that entry alone.
std::int16_t Adr::DeleteOtherAddress(std::uint32_t field, std::uint32_t kind) {
  OwnedObject list;
  if (IsUserKind(kind)) list.reset(OpenObject(session_, nullptr, object_type::kDirectory));
  if (kind == address_kind::kBoard) list.reset(OpenObject(session_, nullptr, object_type::kBulletinBoards));
  if (kind == address_kind::kFolder) list.reset(OpenObject(session_, nullptr, object_type::kFolders));
  std::string alias;
  const std::vector<std::string> route = RouteAfter(*record_, field, &alias);
  std::uint32_t entry = 0;
  if (list && route.empty()) {
    // A user added by alias was handed to the recipient list with the directory on the alias
    // entry, so the alias is looked up before the name.
    entry = FindByTitle(list.get(), IsUserKind(kind) && !alias.empty() ? alias : record_->FieldText(field));
  } else if (list && IsUserKind(kind)) {
    // AddRouted made the last known hop the recipient, so that is the entry to remove.
    entry = LastKnownHop(route).entry;
  }
  if (entry == 0) return err::kFailure;  // no list knows it: the address stays
  RemoveRecipient(entry);
  DeleteAddressFields(field);
  return err::kOk;
}

}  // namespace po
