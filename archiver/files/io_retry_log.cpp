#include "archiver/files/io_retry_log.h"

#include <cstdio>

#include "archiver/files/db_file_object.h"
#include "archiver/files/dos_calls.h"
#include "archiver/files/fatal_end.h"
#include "platform/env.h"

namespace po::archiver {
namespace {

constexpr const char* kLogName = "NFTERROR.LOG";
constexpr const char* kClientTag = ", KESTREL Ver 4.00";

// The month, day and year as stored (years counted from 1900).
std::string DefaultDate() {
  const LocalTime now = CurrentEnv()->Now();
  return std::to_string(now.month) + "/" + std::to_string(now.day) + "/" + std::to_string(now.year - 1900);
}

// The hour on the 12-hour clock (0 shown as 12), two-digit minutes.
std::string DefaultTime() {
  const LocalTime now = CurrentEnv()->Now();
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d%s", now.hour % 12 == 0 ? 12 : now.hour % 12, now.minute,
                now.hour < 12 ? "AM" : "PM");
  return text;
}

std::string Call(const std::function<std::string()>& form, std::string (*fallback)()) {
  return form ? form() : fallback();
}

const std::string& OperationText(IoKind kind) {
  const IoLogTexts& texts = TheIoLogTexts();
  switch (kind) {
    case IoKind::kVerifying: return texts.verifying;
    case IoKind::kReading: return texts.reading;
    case IoKind::kWriting: break;
  }
  return texts.writing;
}

std::string Directory(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

void AppendToLog(const std::string& directory, const std::string& line) {
  const FileHandle log = DosOpen(directory + kLogName, kModeReadWrite);
  if (log == kNoHandle) return;
  LockRegionWithRetry(log, 0);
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
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(offset));
  const std::string name = path.size() > 8 ? path.substr(path.size() - 8) : path;
  return Call(texts.date_text, DefaultDate) + " " + Call(texts.time_text, DefaultTime) + " " +
         (texts.user_name ? texts.user_name() : std::string()) + kClientTag +
         (final ? texts.final_error : texts.warning) + OperationText(kind) + name + texts.offset + hex +
         texts.tried + std::to_string(tries) + "\r\n";
}

void LogDbIoRetry(const DbFileObject& file, std::uint32_t offset, bool final, IoKind kind, int tries) {
  AppendToLog(Directory(file.path), BuildIoLogLine(file.path, offset, final, kind, tries));
  if (final) {
    const IoLogTexts& texts = TheIoLogTexts();
    EndProgram(texts.fatal + OperationText(kind) + texts.failed + "\n", 1);
  }
}

}  // namespace po::archiver
