// What the directory and the titled lists ask of an address list when they
// add their current record to it (declared in engine/lists/titled_messages.h).

#include <string>

#include "engine/base/attribute_code.h"
#include "engine/base/text_helpers.h"
#include "engine/directory/directory_entry.h"
#include "engine/directory/directory_lookup.h"
#include "engine/directory/directory_name.h"
#include "engine/lists/titled_messages.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "messages/lists/adr.h"
#include "messages/lists/par_list.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"

namespace po {
namespace {

// Null for a null object and for one that is no address list, so one test covers both.
Adr* AsAddressList(EngineObject* object) { return dynamic_cast<Adr*>(object); }

// FindField moves `position` past its hit, so the loop meets each field of the code once, starting
// at offset 32. Case is ignored.
bool HasField(HeadBuf& record, std::uint32_t code, std::string_view text) {
  std::uint32_t position = 32;
  for (std::uint32_t field = record.FindField(code, &position); field != 0; field = record.FindField(code, &position)) {
    if (EqualNoCase(record.FieldText(field), text)) return true;
  }
  return false;
}

// Takes back the last field of `code` holding `text`, just appended.
void DropLastField(HeadBuf& record, std::uint32_t code, std::string_view text) {
  // Compares exactly, as `text` is what was appended, and keeps the last hit: an equal field that
  // stood there before stays.
  std::uint32_t position = 32;
  std::uint32_t last = 0;
  for (std::uint32_t field = record.FindField(code, &position); field != 0; field = record.FindField(code, &position)) {
    if (record.FieldText(field) == text) last = field;
  }
  if (last != 0) record.DeleteField(last);
}

}  // namespace

// Appends the title as a field, then the container as a recipient, and takes the field back when
// the second step fails.
EngineError AddContainerRecipient(EngineObject* address_list, EngineObject* container, std::uint32_t field_kind,
                                  std::string_view title) {
  Adr* list = AsAddressList(address_list);
  ParList* recipients = list != nullptr ? list->Recipients() : nullptr;
  if (recipients == nullptr || container == nullptr || container->Current() == 0) return err::kFailure;
  std::uint32_t value = container->Current();
  // Another use of a recipient already there would outlive its address.
  if (recipients->Find(kRecordIdAttribute, &value, find_mode::kExact) != 0) return err::kDuplicateName;
  HeadBuf& record = *list->GetRecord();
  if (!record.AppendField(field_kind, std::string(title).c_str())) return err::kFull;
  // A field without its recipient would name a container the message
  // never reaches.
  const EngineError added = recipients->Add(container, field_kind, nullptr);
  if (added != err::kOk) DropLastField(record, field_kind, title);
  return added;
}

// 1 or 0 for found or not, kFailure for an object that is no address list. FindEntry follows an
// alias to its target, so the alias is sought under the target's name.
int AddressListNamesEntry(EngineObject* address_list, EngineObject* directory) {
  Adr* list = AsAddressList(address_list);
  if (list == nullptr) return err::kFailure;
  return list->FindEntry(directory) != 0 ? 1 : 0;
}

// Adds the recipient alone; no field is written here that shows it.
EngineError AddEntryRecipient(EngineObject* address_list, EngineObject* directory, std::uint32_t kind) {
  Adr* list = AsAddressList(address_list);
  ParList* recipients = list != nullptr ? list->Recipients() : nullptr;
  if (recipients == nullptr) return err::kFailure;
  return recipients->Add(directory, kind, nullptr);
}

// Writes the field alone and adds no recipient. A title that differs only in case is a duplicate.
EngineError AddListAddressField(EngineObject* address_list, std::string_view title, std::uint32_t field_kind) {
  Adr* list = AsAddressList(address_list);
  if (list == nullptr || !list->GetRecord()) return err::kFailure;
  HeadBuf& record = *list->GetRecord();
  if (HasField(record, field_kind, title)) return err::kDuplicateName;
  return record.AppendField(field_kind, std::string(title).c_str()) ? err::kOk : err::kFull;
}

// The route field goes to the record's end and so belongs to the address last appended; call this
// right after that append. With an author route starting at North and the own office South, Route
// South is added. Without an author or an author route, or with the own office first in it,
// nothing is added and the result is kOk.
EngineError AddOwnRouteAfterForeignAuthor(EngineObject* address_list) {
  Adr* list = AsAddressList(address_list);
  if (list == nullptr || !list->GetRecord()) return err::kFailure;
  HeadBuf& record = *list->GetRecord();
  std::uint32_t position = 32;
  const std::uint32_t author = record.FindField(field_code::kAuthor, &position);
  if (author == 0) return err::kOk;
  const std::uint32_t next = record.NextField(author);
  if (!record.IsField(next) || record.FieldType(next) != field_type::kRoute) return err::kOk;
  const std::string own = list->OwnPostOfficeName();
  if (EqualNoCase(record.FieldText(next), own)) return err::kOk;
  return record.AppendField(field_code::kRoute, own.c_str()) ? err::kOk : err::kFull;
}

EngineError AddDirectoryAddress(EngineObject* address_list, EngineObject* directory, std::uint32_t kind,
                                std::string_view name) {
  Adr* list = AsAddressList(address_list);
  Session* session = list != nullptr ? list->session() : nullptr;
  PageTable* dirvault = session != nullptr ? session->post_office_table() : nullptr;
  ParList* recipients = list != nullptr ? list->Recipients() : nullptr;
  if (dirvault == nullptr || recipients == nullptr || directory == nullptr || directory->Current() == 0) {
    return err::kFailure;
  }
  const DBP entry = directory->Current();
  const std::uint16_t flags = GetEntryFlags(*dirvault, entry);
  // An alias of a post office takes the other branch, as an ordinary entry.
  const bool post_office = (flags & entry_flag::kPostOffice) != 0 && (flags & entry_flag::kAlias) == 0;
  if (post_office) {
    char normal[kUserNameWorkSize] = {};
    if (name.empty() || name.size() >= sizeof normal) return err::kFailure;
    // The length test above leaves at least one zero of the buffer behind the text.
    name.copy(normal, name.size());
    if (!NormalizeUserName(normal, sizeof normal)) return err::kFailure;
    const std::string own = list->OwnPostOfficeName();
    if (list->FindAddressField(normal, &own) != 0) return err::kDuplicateName;
    // Like AddEntry below, it takes a half-written address back itself, so kFull needs no undoing
    // here.
    if (!list->AddNamedAddress(kind, normal, entry)) return err::kFull;
  } else {
    if (list->FindEntry(directory) != 0) return err::kDuplicateName;
    if (!list->AddEntry(entry, kind)) return err::kFull;
  }
  // Comes last, so that a full record leaves no recipient without an address.
  return recipients->Add(directory, kind, nullptr);
}

}  // namespace po
