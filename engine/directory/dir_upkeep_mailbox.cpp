/*
 * Creates, inspects, empties, re-keys and deletes the mailbox files of directory entries.
 * CreateMailbox and StoreMailboxPassword swap the opened file in as the session's user file
 * through ScopedUserFile and write it inside an UpdateScope that must end before the scoped file
 * is closed. MailboxMailState and DeleteMailbox open the file read-only and leave the session's
 * own user file in place. Where a file is to be deleted, it is closed first.
 */
#include "engine/directory/dir_upkeep_mailbox.h"

#include <cstring>

#include "engine/storage/allocator.h"
#include "engine/files/db_header.h"
#include "engine/session/login_support.h"
#include "engine/session/mailbox_file.h"
#include "engine/files/main_records.h"
#include "engine/storage/new_mailbox.h"
#include "engine/storage/page_table_store.h"
#include "engine/base/progress_notifier.h"
#include "engine/session/session.h"
#include "engine/base/text_helpers.h"
#include "engine/lists/titled_messages.h"
#include "engine/lists/titled_record.h"
#include "engine/files/user_pt.h"

namespace po::upkeep {
namespace {

constexpr std::uint32_t kExpiredMarker = 0xFFFFFFFFu;

// Lays out page 0 of a new mailbox file, inside an update of it.
void WriteNewMailboxRecords(UserPT& mailbox, std::uint16_t format_level) {
  // The order of the steps fixes the layout: with the end pointer just behind the header, the user
  // record goes to 128, the inbox 128 bytes further to 256 and the title another 38 bytes on to
  // 294.
  std::memset(mailbox.GetRecordForWrite(0, DbHeader::kSize), 0, DbHeader::kSize);
  mailbox.WriteLong(header::kEndPointer, DbHeader::kSize);
  mailbox.WriteWord(header::kFormatLevel, format_level);
  PageTableStore store(mailbox);
  const DBP user_record = AllocateZeroed(UserRecord::kSize, header::kMainRecord, store);
  const DBP inbox = AllocateZeroed(TitledRecord::kSize, header::kInbox, store);
  const DBP title = StoreBytes(sizeof NewMailboxLayout::kInboxTitleText, NewMailboxLayout::kInboxTitleText, store);
  mailbox.WriteWord(inbox + titled_field::kTitleLength, sizeof NewMailboxLayout::kInboxTitleText);
  mailbox.WriteLong(inbox + titled_field::kTitle, title);
  mailbox.WriteLong(inbox + titled_field::kBack, header::kInbox);
  // The user record carries its own pointer to the inbox at offset 4, which is file position 132
  // with the record at 128.
  constexpr DBP kUserInbox = 4;
  mailbox.WriteLong(user_record + kUserInbox, inbox);
}

// A titled record of the mailbox file that holds messages to release.
bool HoldsMessages(UserPT& mailbox, DBP record) {
  return mailbox.ReadWord(record + titled_field::kMessageCount) != 0 ||
         mailbox.ReadLong(record + titled_field::kMessages) != 0;
}

bool IsRecordPlace(DBP record) { return DbPage::FitsInPage(record, TitledRecord::kSize); }

// Releases the messages of one container record; 0 when it holds none.
EngineError ReleaseMessagesOf(Session& session, UserPT& mailbox, DBP record) {
  if (!HoldsMessages(mailbox, record)) return err::kOk;
  ProgressNotifier progress(&session, ProgressKind::kEmptyContainer, &mailbox, 0);
  return ReleaseMailboxMessages(&session, mailbox, record, progress);
}

EngineError ReleaseAllMessages(Session& session, UserPT& mailbox) {
  const DBP inbox = mailbox.ReadLong(header::kInbox);
  if (inbox != 0) {
    if (!IsRecordPlace(inbox)) return err::kFailure;
    if (EngineError released = ReleaseMessagesOf(session, mailbox, inbox); released != err::kOk) return released;
  }
  // Ends a folder chain that loops. A 1024-byte file with 38-byte records gives 26 + 1 = 27, so 26
  // folders pass and the 27th counts as damage.
  std::uint32_t bound = mailbox.Length() / TitledRecord::kSize + 1;
  for (DBP folder = mailbox.ReadLong(header::kFirstTitled); folder != 0; folder = mailbox.ReadLong(folder)) {
    if (!IsRecordPlace(folder) || --bound == 0) return err::kFailure;
    if (EngineError released = ReleaseMessagesOf(session, mailbox, folder); released != err::kOk) return released;
  }
  return err::kOk;
}

}  // namespace

ScopedUserFile::ScopedUserFile(Session& session, std::unique_ptr<UserPT> file)
    : session_(session), previous_(session.SwapUserFile(std::move(file))) {}

ScopedUserFile::~ScopedUserFile() {
  if (swapped_) session_.SwapUserFile(std::move(previous_));
}

UserPT& ScopedUserFile::file() const { return *session_.user_file(); }

// swapped_ is cleared only after the file has closed, so if closing unwinds, the destructor still
// restores the session's file. The last swap drops the mailbox file, so a reference taken from
// file() must not be used afterwards. A second call does nothing.
void ScopedUserFile::Close() {
  if (!swapped_) return;
  file().Close();
  swapped_ = false;
  session_.SwapUserFile(std::move(previous_));
}

EngineError CreateMailbox(Session& session, std::int32_t number) {
  std::unique_ptr<UserPT> table = MailboxTable(session, number);
  if (!table || !table->CreateNew()) return err::kFailure;
  const std::uint16_t format_level = session.post_office_table()->ReadWord(header::kFormatLevel);
  ScopedUserFile scoped(session, std::move(table));
  UserPT& mailbox = scoped.file();
  bool keyed = false;
  {
    UpdateScope update(mailbox);
    WriteNewMailboxRecords(mailbox, format_level);
    keyed = mailbox.WriteNewKeyHeader();
    if (keyed) update.Commit();
  }
  // The update has ended by here, committed or dropped; the file is closed before a failed one is
  // deleted by name.
  scoped.Close();
  if (!keyed) {
    File(&session, MailboxFileName(session, number)).Delete();
    return err::kFailure;
  }
  return err::kOk;
}

MailState MailboxMailState(Session& session, std::int32_t number) {
  std::unique_ptr<UserPT> mailbox = OpenMailboxFile(session, number, kOpenReadOnly);
  if (!mailbox) return MailState::kUnknown;
  MailState state = MailState::kEmpty;
  const DBP inbox = mailbox->ReadLong(header::kInbox);
  // An inbox link of 0 is accepted as no inbox; a link that cannot hold a whole record makes the
  // state unknown, so the caller does not take the mailbox for empty.
  if (inbox != 0 && !IsRecordPlace(inbox)) {
    state = MailState::kUnknown;
  } else if ((inbox != 0 && mailbox->ReadWord(inbox + titled_field::kMessageCount) != 0) ||
             mailbox->ReadLong(header::kFirstList) != 0 || mailbox->ReadLong(header::kFirstTitled) != 0) {
    state = MailState::kHasMail;
  }
  mailbox->Close();
  return state;
}

EngineError DeleteMailbox(Session& session, std::int32_t number) {
  std::unique_ptr<UserPT> mailbox = OpenMailboxFile(session, number, kOpenReadOnly);
  if (!mailbox) return err::kOk;
  const EngineError released = ReleaseAllMessages(session, *mailbox);
  // Closed before the result is looked at, so the failure path does not leave the file open.
  mailbox->Close();
  if (released != err::kOk) return released;
  return mailbox->Delete() ? err::kOk : err::kFailure;
}

EngineError StoreMailboxPassword(Session& session, std::int32_t number, std::string_view password,
                                 bool expire_at_once) {
  std::unique_ptr<UserPT> file = OpenMailboxFile(session, number, MailboxWriteMode(session));
  if (!file) return err::kFailure;
  ScopedUserFile scoped(session, std::move(file));
  UserPT& mailbox = scoped.file();
  {
    UpdateScope update(mailbox);
    // Read before the password is stored, so a mailbox without a readable user record keeps its
    // old password and counters.
    std::optional<UserRecord> record = ReadUserRecord(mailbox);
    if (!record) return err::kFailure;  // the update is dropped unwritten
    StorePassword(mailbox, password);
    record->password_changed = expire_at_once ? DateStamp(kExpiredMarker) : Today();
    record->failed_logins = 0;
    record->flags &= static_cast<std::uint8_t>(~UserRecord::kLockedOut);
    WriteUserRecord(mailbox, *record);
    update.Commit();
  }
  scoped.Close();
  return err::kOk;
}

}  // namespace po::upkeep
