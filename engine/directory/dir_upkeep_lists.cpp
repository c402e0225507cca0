/*
 * Brings participant lists and remote addresses back in line with the directory after entries have
 * changed. PurgeDeletedEntry chooses the work from its flag bits: it walks the public lists, the
 * boards and then each entry's private lists, all of which end in CheckParticipants, and relinks
 * plain addresses. UpdateBoardMembership separately fits one board's members to the entries'
 * exchange settings. Both members and chain entries are copied into vectors before anything is
 * changed, so the changes cannot disturb a walk in progress.
 */
#include "engine/directory/dir_upkeep_lists.h"

#include <array>
#include <string>
#include <vector>

#include "engine/lists/bboard.h"
#include "engine/files/db_header.h"
#include "engine/directory/dir_upkeep.h"
#include "engine/directory/dir_upkeep_address.h"
#include "engine/directory/dir_upkeep_chain.h"
#include "engine/directory/dir_upkeep_changes.h"
#include "engine/directory/dir_upkeep_mailbox.h"
#include "engine/directory/directory_lookup.h"
#include "engine/flat/flat_api.h"
#include "engine/files/page_table.h"
#include "engine/lists/participant.h"
#include "engine/lists/roster.h"
#include "engine/session/session.h"
#include "engine/files/user_pt.h"

namespace po::upkeep {
namespace {

constexpr AttributeCode kUserNumber = MakeAttribute(kAttrLong, 9);
constexpr AttributeCode kName = MakeAttribute(kAttrText, 3);
constexpr std::uint32_t kRenamed = purge_flag::kEntryRenamed | purge_flag::kPostOfficeRenamed;

// A directory cursor of the session, to hand an entry to a participant
// list.
class EntrySource {
 public:
  // The cursor may come back null; On passes that on, and callers then skip the add.
  explicit EntrySource(Session& session) : cursor_(OpenObject(&session, nullptr, object_type::kDirectory)) {}
  ~EntrySource() { CloseObject(cursor_); }
  EntrySource(const EntrySource&) = delete;
  EntrySource& operator=(const EntrySource&) = delete;

  // The cursor positioned on the entry; null without a cursor.
  EngineObject* On(DBP entry) {
    if (cursor_ != nullptr) cursor_->SetCurrent(entry);
    return cursor_;
  }

 private:
  EngineObject* cursor_;
};

struct Member {
  std::uint32_t number = 0;
  std::string name;
};

std::vector<Member> MembersOf(Participant& members) {
  std::vector<Member> found;
  for (DBP id = members.First(); id != 0; id = members.Next()) {
    Member member;
    members.GetAttribute(kUserNumber, &member.number, sizeof member.number);
    std::array<char, 512> name{};
    // One byte less than the array is offered, so the last zero stays in place and ends even a
    // name that fills the rest.
    if (members.GetAttribute(kName, name.data(), name.size() - 1) == name.data()) member.name = name.data();
    found.push_back(member);
  }
  return found;
}

// The entries of the chain in order, read before anything changes them.
std::vector<DBP> ChainEntries(PageTable& dirvault) {
  std::vector<DBP> entries;
  std::uint32_t bound = EntryWalkLimit(dirvault);
  for (DBP at = dirvault.ReadLong(header::kFirstEntry); at != 0; --bound) {
    if (bound == 0) Session::Fail(dirvault.session(), err::kBadRecordId);  // the chain loops
    std::optional<DirectoryEntry> entry = ReadEntry(dirvault, at);
    // An unreadable entry just ends the walk, and the entries found so far are still handled; only
    // a loop is fatal.
    if (!entry) break;
    entries.push_back(at);
    at = entry->next;
  }
  return entries;
}

void CheckListsOf(Session& session, Folder& lists, std::uint32_t purge_flags) {
  // The list's id is not passed on: CheckParticipants opens the participants through the folder,
  // which First and Next have placed on this list.
  for (DBP list = lists.First(); list != 0; list = lists.Next()) CheckParticipants(session, lists, purge_flags);
}

// The private lists in the entry's mailbox file.
void CheckPrivateLists(Session& session, const DirectoryEntry& entry, std::uint32_t purge_flags) {
  std::unique_ptr<UserPT> file = OpenMailboxFile(session, entry.user_number, MailboxWriteMode(session));
  // An entry whose mailbox file does not open has no private lists to check and is passed over.
  if (!file) return;
  ScopedUserFile scoped(session, std::move(file));
  {
    // The inner block ends the roster's life before the file it reads from is closed.
    Roster lists(&session);
    CheckListsOf(session, lists, purge_flags);
  }
  scoped.Close();
}

// A plain remote address that now names an entry (after a post office was
// added, renamed or deleted) becomes a link to it.
void RelinkAddress(Session& session, DBP at) {
  PageTable& dirvault = *session.post_office_table();
  const DirectoryEntry entry = LoadEntry(dirvault, at);
  // An entry that is already a link is left alone, as is one without address text below.
  if ((entry.flags & kLinkKinds) != 0) return;
  std::optional<LocationRecord> location = ReadLocation(dirvault, entry);
  if (!location || location->address_length == 0) return;
  const std::string text = ReadAddress(dirvault, *location);
  std::optional<LinkTarget> link = ResolveLink(dirvault, at, text);
  if (!link) return;
  {
    UpdateScope update(dirvault);
    LinkEntry(dirvault, at, link->target, link->rest);
    update.Commit();
  }
  // LinkEntry has changed the stored record, so the copy loaded at the top is out of date and the
  // flags are read anew.
  const DirectoryEntry linked = LoadEntry(dirvault, at);
  // The mailbox goes only when it is empty, and the flag is set only after the deletion succeeded,
  // so an entry is not marked as having no mailbox while its file remains.
  if ((linked.flags & entry_flag::kNoMailbox) == 0 && MailboxIsEmpty(session, linked.user_number) &&
      DeleteMailbox(session, linked.user_number) == err::kOk) {
    UpdateScope update(dirvault);
    // StoreEntry writes the whole record, so it is loaded again inside this update to keep
    // whatever else it holds by now.
    DirectoryEntry record = LoadEntry(dirvault, at);
    record.flags |= entry_flag::kNoMailbox;
    StoreEntry(dirvault, at, record);
    update.Commit();
  }
}

}  // namespace

void UpdateBoardMembership(Session& session, DBP entry) {
  PageTable& dirvault = *session.post_office_table();
  BBoard boards(&session);
  if (boards.Find(kName, kDirectoryUpdatesBoard, find_mode::kExact) == 0) return;
  Participant members(&boards);
  EntrySource source(session);
  // An entry of 0 means the whole chain.
  const std::vector<DBP> entries = entry != 0 ? std::vector<DBP>{entry} : ChainEntries(dirvault);
  for (DBP at : entries) {
    std::optional<DirectoryEntry> record = ReadEntry(dirvault, at);
    if (!record) continue;
    // Any of bits 1 to 3 makes a member: a setting of 19 (0x13) leaves 2 under the mask and is
    // wanted, while the default 17 (0x11) leaves 0 and is not.
    const bool wanted = (ExchangeSetting(dirvault, *record) & kExchangeBoardMember) != 0;
    const std::uint32_t number = static_cast<std::uint32_t>(record->user_number);
    bool member = false;
    // The members are read afresh for each entry, so additions and removals made earlier in this
    // loop are seen.
    for (const Member& m : MembersOf(members)) member = member || m.number == number;
    if (wanted && !member) {
      if (EngineObject* cursor = source.On(at)) members.Add(cursor, 0, nullptr);  // a post office is refused
    } else if (!wanted && member) {
      members.DeleteUser(number);
    }
  }
}

void CheckParticipants(Session& session, Folder& list, std::uint32_t purge_flags) {
  PageTable& dirvault = *session.post_office_table();
  Participant members(&list);
  EntrySource source(session);
  // The members as they were when the check began; another station may
  // change the list meanwhile, so each removal finds its participant again
  // inside its own update and takes one already gone as done.
  for (const Member& member : MembersOf(members)) {
    // The number identifies the participant; the name is only compared afterwards, to find out
    // whether it is stale.
    const DBP entry = EntryByNumber(dirvault, static_cast<std::int32_t>(member.number));
    if (entry == 0) {
      members.DeleteUser(member.number);
      continue;
    }
    if ((purge_flags & kRenamed) == 0) continue;
    std::optional<DirectoryEntry> record = ReadEntry(dirvault, entry);
    std::optional<StoredName> name = record ? ReadEntryName(dirvault, *record) : std::nullopt;
    // A name that cannot be read counts as no reason to touch the participant.
    if (!name || name->LastFirst() == member.name) continue;
    // A participant is renamed by removing it and adding it again from the directory cursor, which
    // brings in the entry's present name.
    members.DeleteUser(member.number);
    // A duplicate (another station added it again first) leaves it as it is.
    if (EngineObject* cursor = source.On(entry)) members.Add(cursor, 0, nullptr);
  }
}

}  // namespace po::upkeep

namespace po {

void PurgeDeletedEntry(Session& session, std::uint32_t purge_flags) {
  using namespace upkeep;
  // Only the low byte selects work. For example, 0x04 checks the boards and stops at the 0x3B
  // test, 0x10 passes over the lists and only relinks addresses, and 0x01 checks public lists,
  // boards and private lists without relinking.
  const std::uint32_t flags = purge_flags & 0xFF;
  if ((flags & 0x03) != 0) {
    PubRoster lists(&session);
    CheckListsOf(session, lists, flags & 0x03);
  }
  if ((flags & 0x0F) != 0) {
    BBoard boards(&session);
    CheckListsOf(session, boards, flags & 0x0F);
  }
  if ((flags & 0x3B) == 0) return;
  PageTable& dirvault = *session.post_office_table();
  for (DBP at : ChainEntries(dirvault)) {
    // The chain was read beforehand, so each entry is loaded again here; unlike in ChainEntries,
    // one that cannot be read is fatal.
    const DirectoryEntry entry = LoadEntry(dirvault, at);
    const bool post_office_without_file =
        entry.IsPostOffice() && (entry.flags & entry_flag::kNoMailbox) != 0;
    if ((flags & 0x03) != 0 && !post_office_without_file) CheckPrivateLists(session, entry, flags);
    if ((flags & 0x38) != 0) RelinkAddress(session, at);
  }
}

}  // namespace po
