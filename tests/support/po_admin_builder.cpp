#include "tests/support/po_admin_builder.h"

#include <stdexcept>

#include "engine/storage/allocator.h"
#include "engine/base/attribute_code.h"
#include "engine/files/db_header.h"
#include "engine/flat/flat_api.h"
#include "engine/files/page_table.h"
#include "engine/storage/page_table_store.h"
#include "engine/files/user_pt.h"
#include "tests/support/post_office_builder.h"

namespace po::test {
namespace {

[[noreturn]] void Refused(const std::string& what, EngineError code) {
  throw std::runtime_error(what + ": engine error " + std::to_string(code));
}

// A profile record of `type`: the head of a new chain (data first, the
// type at +58), or a record appended to the chain (type at +4, data at +10).
// The DBP of its data.
DBP AddProfileRecord(PageTable& dirvault, std::uint16_t type) {
  constexpr std::uint32_t kHeadSize = 64;
  constexpr std::uint32_t kRecordSize = 26;
  PageTableStore store(dirvault);
  const DBP head = dirvault.ReadLong(header::kProfileChain);
  if (head == 0) {
    const DBP data = AllocateZeroed(kHeadSize, header::kProfileChain, store);
    dirvault.WriteWord(data + 58, type);
    return data;
  }
  DBP link = head + 54;
  for (DBP at = dirvault.ReadLong(link); at != 0; at = dirvault.ReadLong(at)) link = at;
  const DBP record = AllocateZeroed(kRecordSize, link, store);
  dirvault.WriteWord(record + 4, type);
  return record + 10;
}

void AddExchangeProfile(PageTable& dirvault, const ExchangeDefaults& exchange) {
  const DBP data = AddProfileRecord(dirvault, 1);
  dirvault.WriteWord(data + 2, exchange.record_changes ? 1 : 0);
  dirvault.WriteWord(data + 4, exchange.post_office_setting);
  dirvault.WriteWord(data + 6, exchange.remote_setting);
}

// The message options (type 3, 14 bytes): the options word at +4.
void AddMessageOptions(PageTable& dirvault, std::uint16_t options) {
  dirvault.WriteWord(AddProfileRecord(dirvault, 3) + 4, options);
}

// An empty two-level letter index: 27 slots of {child node, first entry}
// per node, the 27th for names that do not begin with a letter.
// A node whose link is at `link`, with a child under each letter A to Z
// down to `levels` nodes deep.
void AddLetterNode(PageTableStore& store, DBP link, int levels) {
  constexpr std::uint32_t kSlots = 27;
  constexpr std::uint32_t kSlotSize = 8;
  const DBP node = AllocateZeroed(kSlots * kSlotSize, link, store);
  if (levels <= 1) return;
  for (std::uint32_t letter = 0; letter + 1 < kSlots; ++letter) AddLetterNode(store, node + letter * kSlotSize, levels - 1);
}

void AddLetterIndex(PageTable& dirvault, int levels) {
  PageTableStore store(dirvault);
  AddLetterNode(store, header::kLetterIndexRoot, levels);
}

// What no engine call makes: the name index's buckets of a blank post
// office, its letter index, the directory-exchange defaults and the
// message options.
void PrepareDirvault(const PostOfficeBuilder& builder, const AdminSetup& setup) {
  Session session(builder.directory(), "", 0, 0);
  EngineError opened = session.OpenPostOffice();
  if (opened != err::kOk) Refused("opening " + builder.directory(), opened);
  PageTable& dirvault = *session.post_office_table();
  UpdateScope update(dirvault);
  if (dirvault.ReadWord(header::kNameBucketCount) == 0) {
    dirvault.WriteWord(header::kNameBucketCount, setup.name_buckets);
  }
  if (setup.letter_index && dirvault.ReadLong(header::kLetterIndexRoot) == 0) AddLetterIndex(dirvault, setup.letter_index_levels);
  if (setup.exchange) AddExchangeProfile(dirvault, *setup.exchange);
  if (setup.message_options) AddMessageOptions(dirvault, *setup.message_options);
  update.Commit();
  session.ClosePostOffice();
}

}  // namespace

PostOfficeAdmin::PostOfficeAdmin(const PostOfficeBuilder& builder, AdminSetup setup) {
  PrepareDirvault(builder, setup);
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
