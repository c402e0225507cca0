#pragma once
// The words of the archiver's error-log lines, and the line itself: a page
// read or write that needed more than one attempt (a warning) or never
// succeeded (a final error) is appended to NFTERROR.LOG beside the
// database file, when that log exists.
//
// The words are resource texts of the program (491 to 498 and 766); the
// start-up puts the loaded texts here, with the program's date and time
// forms and the user's display name. Until then they are empty.

#include <cstdint>
#include <functional>
#include <string>

namespace po::archiver {

class DbFileObject;

struct IoLogTexts {
  std::string writing;      // 491
  std::string verifying;    // 492
  std::string reading;      // 493
  std::string final_error;  // 494
  std::string warning;      // 495
  std::string offset;       // 496
  std::string tried;        // 497
  std::string failed;       // 498
  std::string fatal;        // 766
  // Today's date and the time as the program writes them, and the user's
  // display name (empty before the log-in). A form not set gives nothing.
  std::function<std::string()> date_text;
  std::function<std::string()> time_text;
  std::function<std::string()> user_name;
};

// The texts in use; the start-up may change them.
IoLogTexts& TheIoLogTexts();

enum class IoKind { kVerifying = 0, kReading = 1, kWriting = 2 };

// The line as it is appended (CR LF at its end).
std::string BuildIoLogLine(const std::string& path, std::uint32_t offset, bool final, IoKind kind, int tries);
// Appends the line under the lock of the log's bytes 0-511; a log that
// does not open gets nothing. After a final error the program's message
// (766, the operation, 498) is printed and the program ends with 1.
void LogDbIoRetry(const DbFileObject& file, std::uint32_t offset, bool final, IoKind kind, int tries);

}  // namespace po::archiver
