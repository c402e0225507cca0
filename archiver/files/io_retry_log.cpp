/*
 * Forms one text line about a repeated or failed page transfer and appends it to a log in the
 * database file's own directory. LogDbIoRetry derives the directory from the file's path, and
 * BuildIoLogLine takes its words from the one shared set in TheIoLogTexts. That set is read afresh
 * at each call, so a text changed by the start-up shows in the next line.
 */
#include "archiver/files/io_retry_log.h"

#include "archiver/files/db_file_object.h"
#include "archiver/files/dos_calls.h"
#include "archiver/files/fatal_end.h"
#include "archiver/path_helpers.h"
#include "archiver/text_utils.h"

namespace po::archiver {
namespace {

constexpr const char* kLogName = "NFTERROR.LOG";
constexpr const char* kClientTag = ", KESTREL Ver 4.00";

std::string Call(const std::function<std::string()>& form) { return form ? form() : std::string(); }

const std::string& OperationText(IoKind kind) {
  const IoLogTexts& texts = TheIoLogTexts();
  switch (kind) {
    case IoKind::kVerifying: return texts.verifying;
    case IoKind::kReading: return texts.reading;
    case IoKind::kWriting: break;
  }
  return texts.writing;
}

void AppendToLog(const std::string& directory, const std::string& line) {
  const FileHandle log = DosOpen(directory + kLogName, kModeReadWrite);
  if (log == kNoHandle) return;
  LockRegionWithRetry(log, 0);
  // Called for its side effect of leaving the position at the end, so that the write appends;
  // under the lock, no other station that takes it can append in between.
  DosFileSize(log);
  DosWrite(log, static_cast<std::uint32_t>(line.size()), line.data());
  UnlockRegion(log, 0);
  DosClose(log);
}

}  // namespace

IoLogTexts& TheIoLogTexts() {
  static IoLogTexts texts;
  return texts;
}

std::string BuildIoLogLine(const std::string& path, std::uint32_t offset, bool final, IoKind kind, int tries) {
  const IoLogTexts& texts = TheIoLogTexts();
  // Keeps the last 8 characters: "C:\PO\USER0001.DB" becomes "R0001.DB".
  const std::string name = path.size() > 8 ? path.substr(path.size() - 8) : path;
  return Call(texts.date_text) + " " + Call(texts.time_text) + " " + Call(texts.user_name) + kClientTag +
         (final ? texts.final_error : texts.warning) + OperationText(kind) + name + texts.offset + FormatHexLong(offset, 0, '0') +
         texts.tried + std::to_string(tries) + "\r\n";
}

void LogDbIoRetry(const DbFileObject& file, std::uint32_t offset, bool final, IoKind kind, int tries) {
  AppendToLog(file.path.substr(0, DirectoryPartLength(file.path)), BuildIoLogLine(file.path, offset, final, kind, tries));
  // Comes after the append, because EndProgram never returns.
  if (final) {
    const IoLogTexts& texts = TheIoLogTexts();
    EndProgram(texts.fatal + OperationText(kind) + texts.failed + "\n", 1);
  }
}

}  // namespace po::archiver
