/*
 * Appends text lines to a shared log file and words the messages about page operations.
 * IoProblemText builds a message with its line end, Line puts time, user and client in front, and
 * Write appends the result. The file is open only during a Write, so a call finding it unopenable
 * drops its line and the next one tries again.
 */
#include "engine/files/log.h"

#include <cstdio>
#include <utility>

#include "engine/base/date_time.h"
#include "engine/base/engine_profile.h"

namespace po {
namespace {

// Closes the log file on every way out, a fatal lock error included.
class CloseOnExit {
 public:
  explicit CloseOnExit(File& file) : file_(file) {}
  ~CloseOnExit() { file_.Close(); }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  File& file_;
};

const char* SeverityWord(IoSeverity severity) {
  return severity == IoSeverity::kError ? "NFT ERROR:" : "NFT WARNING:";
}

const char* OperationWord(IoOperation operation) {
  switch (operation) {
    case IoOperation::kWrite: return "Writing ";
    case IoOperation::kRead: return "Reading ";
    case IoOperation::kVerify: return "Verifying ";
  }
  return "Reading ";
}

}  // namespace

Log::Log(Session* owner, std::string client_name, const std::string& path)
    : file_(owner, path), client_name_(std::move(client_name)) {}

Log::~Log() { file_.Close(); }

void Log::SetUser(const std::string& name) { user_ = name; }

std::string Log::Line(const std::string& text) const {
  const DateTimeNow now = TodayAndNow();
  return FormatDateTime(now.date, now.time) + " " + user_ + ", " + client_name_ + ", " + text;
}

void Log::Write(const std::string& text) {
  if (!file_.Open(kOpenReadWrite)) return;
  CloseOnExit closer(file_);
  const std::string line = Line(text);
  // The lock comes before the seek: otherwise another station could append in between, and this
  // line would land on top of its text.
  file_.Lock(0);
  file_.Seek(0, SeekOrigin::kEnd);
  file_.Write(line.data(), static_cast<std::uint32_t>(line.size()));
  file_.Unlock(0);
}

void Log::Alert(const std::string& /*text*/) {}

std::string IoProblemText(const IoProblem& problem) {
  char text[256];
  std::snprintf(text, sizeof text, "%s %s %.100s offset %lx tried %d", SeverityWord(problem.severity),
                OperationWord(problem.operation), problem.file_name.c_str(),
                static_cast<unsigned long>(problem.offset), problem.tries);
  std::string message = text;
  if (CurrentEngineProfile() == EngineProfile::kVim) {
    // The blank is added even without an OS error, so such a line ends in a blank before CR LF.
    // The code is printed in hex: 32 appears as 20.
    message += ' ';
    if (problem.os_error != 0) {
      std::snprintf(text, sizeof text, "(OS error = %x)", problem.os_error);
      message += text;
    }
  }
  return message + "\r\n";
}

}  // namespace po
