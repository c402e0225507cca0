#pragma once
// The post office's error log, nfterror.log: a plain text file in the post
// office directory that every station appends to, a line for every page
// operation that needed retries or failed. The engine never creates it: a
// post office without the file gets no lines.
//
// A line: date, blank, time, blank, user name, ", ", client name, ", ",
// message text (which brings its own CR LF). The date is "%d/%d/%d"
// (month, day, two-digit year), the time "%d:%02d%s" on the 12-hour clock.

#include <cstdint>
#include <string>

#include "engine/files/file.h"
#include "engine/base/root.h"

namespace po {

class Session;

inline constexpr const char* kErrorLogName = "nfterror.log";

class Log : public Root {
 public:
  // `path` is the log file's name (the session passes its directory joined
  // with kErrorLogName). The user name starts empty.
  Log(Session* owner, std::string client_name, const std::string& path);
  ~Log() override;
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // The user name written into later lines.
  virtual void SetUser(const std::string& name);
  // Appends one line under the lock of bytes 0-511, so that lines of
  // different stations never interleave, and closes the file again. Nothing
  // happens when the file does not open.
  virtual void Write(const std::string& text);
  // Does nothing: the page layer calls it after an error line when no
  // I/O-error hook is installed.
  virtual void Alert(const std::string& text);

  // The line Write would append now for `text`.
  std::string Line(const std::string& text) const;
  const std::string& user() const { return user_; }
  const std::string& client_name() const { return client_name_; }

 private:
  File file_;
  std::string client_name_;
  std::string user_;
};

// The message text of a page operation's log line.
enum class IoSeverity { kWarning, kError };
// Numbered as the I/O-error hook numbers them.
enum class IoOperation { kWrite = 0, kRead = 1, kVerify = 2 };

struct IoProblem {
  IoSeverity severity = IoSeverity::kWarning;
  IoOperation operation = IoOperation::kRead;
  std::string file_name;      // without its directory
  std::uint32_t offset = 0;   // the page's byte offset
  int tries = 0;
  std::uint16_t os_error = 0; // a DOS error the operation met; 0: none
};

// "NFT WARNING: Reading  dirvault offset 400 tried 3 \r\n" and its kin. The
// VIM profile appends "(OS error = %x)" when the DOS error is not 0; the
// tools' profile has no such part.
std::string IoProblemText(const IoProblem& problem);

}  // namespace po
