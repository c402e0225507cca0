// Opening and closing the post office's database files.

#include <new>
#include <optional>

#include "engine/files/db_header.h"
#include "engine/files/file.h"
#include "engine/files/main_records.h"
#include "engine/files/msg_pt.h"
#include "engine/session/session.h"
#include "engine/files/user_pt.h"

namespace po {
namespace {

// A null pointer is skipped, so ClosePostOffice can run after an opening that stopped halfway.
template <typename FileType>
void CloseAndDelete(std::unique_ptr<FileType>& file) {
  if (!file) return;
  file->Close();
  file.reset();
}

}  // namespace

// Opens the files read-only first, because whether the post office may be written is known only
// after CheckPostOffice has read its flags. The files are then reopened for writing if those flags
// allow it.
EngineError Session::OpenPostOffice() {
  File shutdown_flag(this, JoinPath(kShutdownFlagFile));
  // Being able to open the flag file is itself the signal; its contents are not read.
  if (shutdown_flag.Open(kOpenReadOnly)) {
    shutdown_flag.Close();
    return err::kShutDown;
  }
  // A second opening is refused while dirvault's table exists, which keeps the open files from
  // being replaced.
  if (post_office_file_) return err::kCantOpenDatabase;
  if (EngineError e = OpenDatabaseFiles(); e != err::kOk) return e;
  if (EngineError e = CheckPostOffice(); e != err::kOk) return e;
  if (!read_only_) ReopenForWriting();
  return err::kOk;
}

EngineError Session::OpenDatabaseFiles() {
  post_office_file_.reset(new (std::nothrow) UserPT(this, PageTable::kPostOfficeFileNumber,
                                                    JoinPath(kPostOfficeFileName)));
  if (post_office_file_) post_office_file_->set_log(log_.get());
  if (!post_office_file_ || !post_office_file_->Open(kOpenReadOnly)) {
    ClosePostOffice();
    return err::kCantOpenDatabase;
  }
  File net_check(this, JoinPath(kNetCheckFile));
  if (!net_check.TestSharing()) {
    post_office_file_->Close();
    post_office_file_.reset();
    return err::kCantOpenDatabase;
  }
  // The message file is given a pointer to dirvault's cipher, so dirvault has to be opened before
  // it.
  message_file_.reset(new (std::nothrow) MsgPT(this, JoinPath(kMessageFileName), &post_office_file_->cipher()));
  if (!message_file_ || !message_file_->ReopenFile(kOpenReadOnly)) {
    ClosePostOffice();
    return err::kCantOpenDatabase;
  }
  return err::kOk;
}

EngineError Session::CheckPostOffice() {
  UserPT& dirvault = *post_office_file_;
  const std::optional<DbHeader> header = DbHeader::Decode(dirvault.GetRecordForRead(0, DbHeader::kSize), DbHeader::kSize);
  // The record is read only when the header decodes. Once the record is known to be present, the
  // header is too, and the format test below can dereference it.
  const std::optional<PostOfficeRecord> record = header ? ReadPostOfficeRecord(dirvault) : std::nullopt;
  if (!record) {
    ClosePostOffice();
    return err::kCantOpenDatabase;
  }
  // A client that is too old does not get an error code back: Fail does not return.
  if (record->min_client_version > client_version_) Fail(this, err::kProgramTooOld);
  if (!IsKnownFormat(header->format_level)) {
    ReportError(err::kBadFormatLevel);
    ClosePostOffice();
    return err::kCantOpenDatabase;
  }
  // The flags are copied only after the checks have passed, so a refused post office leaves the
  // session's flags unchanged.
  flag_a_ = (record->flags & PostOfficeRecord::kFlagA) != 0;
  flag_b_ = (record->flags & PostOfficeRecord::kMailDirectoryUpdates) != 0;
  flag_c_ = (record->flags & PostOfficeRecord::kFlagC) != 0;
  read_only_ = (record->flags & PostOfficeRecord::kReadOnly) != 0;
  return err::kOk;
}

// Each file is closed before it is opened again in the new mode, so a failure here leaves no open
// file to fall back on and is fatal.
void Session::ReopenForWriting() {
  post_office_file_->Close();
  if (!post_office_file_->Open(kOpenReadWrite)) Fail(this, err::kCantOpenDatabase);
  // The mailbox takes part only if it is already open; a closed one stays closed.
  if (user_file_ && user_file_->IsOpen()) {
    user_file_->Close();
    if (!user_file_->Open(kOpenReadWrite)) Fail(this, err::kCantOpenDatabase);
  }
  message_file_->Close();
  if (!message_file_->ReopenFile(kOpenReadWrite)) Fail(this, err::kCantOpenDatabase);
}

void Session::ClosePostOffice() {
  CloseAndDelete(user_file_);
  CloseAndDelete(message_file_);
  // Dirvault goes last because the message file holds a pointer to its cipher.
  CloseAndDelete(post_office_file_);
}

}  // namespace po
