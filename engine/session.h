#pragma once
// A session: one program's connection to one post office. It names the
// post office directory, carries the client's identity and the log-in state
// that every engine object checks, and owns the error log, the page cache
// and, while the post office is open, its database files.

#include <cstdint>
#include <string>

#include "engine/engine_error.h"
#include "engine/root.h"

namespace po {

class ProgressNotifier;
class RecordFile;

// Called by Session::Fail with (code, 0, 0, 0) before the program ends.
using SessionErrorCallback = void (*)(std::int16_t code, std::int16_t, std::int16_t, std::int16_t);
// Called by long operations to report their progress: it receives the
// operation's notice (engine/progress_notifier.h) and answers a 16-bit value
// that the notice's Step hands back to the operation.
using ProgressCallback = std::int16_t (*)(ProgressNotifier* notice);

// The 12-byte stamp that sent messages carry.
struct ClientStamp {
  std::uint16_t zero = 0;
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  std::uint16_t api_level = 100;
  std::uint32_t value = 0;
};

class Session : public Root {
 public:
  // Stores the directory without one trailing backslash. Opens no file.
  Session(std::string directory, std::string client_name, std::uint16_t client_version,
          int cache_kilobytes);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The engine's fatal path: clears the usable flag, calls the error
  // callback with (code, 0, 0, 0) when one is installed, then RaiseFatal.
  // With a null session only RaiseFatal runs.
  [[noreturn]] static void Fail(Session* session, EngineError code);

  // directory + "\" + name
  std::string JoinPath(const std::string& name) const;

  const std::string& directory() const { return directory_; }
  const std::string& client_name() const { return client_name_; }
  std::uint16_t client_version() const { return client_version_; }
  const std::string& login_name() const { return login_name_; }

  int login_state() const { return login_state_; }
  void set_login_state(int state) { login_state_ = static_cast<std::int16_t>(state); }
  bool usable() const { return usable_ != 0; }
  // 1 until the post office is opened, then bit 3 of its flags.
  bool read_only() const { return read_only_ != 0; }
  void set_read_only(bool on) { read_only_ = on ? 1 : 0; }
  void set_error_callback(SessionErrorCallback callback) { error_callback_ = callback; }
  void set_progress_callback(ProgressCallback callback) { progress_callback_ = callback; }
  ProgressCallback progress_callback() const { return progress_callback_; }
  bool receipt_mode() const { return receipt_flag_ != 0; }
  void set_receipt_mode(bool on) { receipt_flag_ = on ? 1 : 0; }
  const ClientStamp& client_stamp() const { return client_stamp_; }
  void set_client_stamp(const ClientStamp& stamp) { client_stamp_ = stamp; }

  std::uint32_t user_number() const { return user_number_; }
  // Bit 4 of the post office flags, copied when the post office opened.
  bool flag_c() const { return flag_c_ != 0; }

  // The paged file of dirvault; null while the post office is closed.
  RecordFile* PostOfficeFile() const { return post_office_file_; }

 private:
  std::string directory_;
  std::string client_name_;
  std::uint16_t client_version_ = 0;
  std::string login_name_;
  std::int16_t login_state_ = 0;
  std::int16_t read_only_ = 1;
  std::int16_t receipt_flag_ = 1;
  std::int16_t usable_ = 1;
  std::int16_t flag_c_ = 0;
  std::uint32_t user_number_ = 0;
  ClientStamp client_stamp_;
  SessionErrorCallback error_callback_ = nullptr;
  ProgressCallback progress_callback_ = nullptr;
  RecordFile* post_office_file_ = nullptr;
};

}  // namespace po
