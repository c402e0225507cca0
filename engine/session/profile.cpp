/*
 * Moves profile records between callers and the session's two database files. Get and Set pick the
 * file from the type's sign, seek the record by the low byte, and copy either the whole data or
 * one policy word. The free functions read dirvault's policy and message options into zeroed
 * buffers, so a missing record acts as one full of zeros. CheckStoredPassword works on whichever
 * file it is given, which lets the log-in test a mailbox and dirvault alike.
 */
#include "engine/session/profile.h"

#include <array>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/storage/checked_record.h"
#include "engine/files/db_header.h"
#include "engine/storage/keyed_profile.h"
#include "engine/session/login_state.h"
#include "engine/files/page_table.h"
#include "engine/storage/page_table_store.h"
#include "engine/session/profile_record.h"
#include "engine/session/session.h"
#include "engine/files/stored_password.h"
#include "engine/files/user_pt.h"

namespace po {
namespace {

// The policy word that parts 3 to 5 of a type-2 record address; 0 for
// every other part.
std::size_t PolicyWordOffset(int record_type, int part) {
  // Returning 0 can mean "no such word" because the addressable words start at offset 4.
  if (record_type != profile::kLoginPolicy) return 0;
  switch (part) {
    case 3: return 4;
    case 4: return 6;
    case 5: return 8;
    default: return 0;
  }
}

// Only the low 16 bits count. A type of 0x8002 passed as the positive int 32770 becomes -32766 and
// selects dirvault's record 2, while 0x0002 selects the mailbox's.
bool AddressesPostOffice(int type) { return static_cast<std::int16_t>(type) < 0; }

}  // namespace

PageTable* Profile::FileFor(int type) const {
  return AddressesPostOffice(type) ? session_.post_office_table() : session_.user_file();
}

EngineError Profile::MissingFileCode() const {
  // Logged in without a mailbox file (the post office's own log-in): the
  // record is simply not there.
  return session_.login_state() == login_state::kNone ? err::kNotLoggedIn : err::kFailure;
}

EngineError Profile::Get(int type, int part, void* out) {
  PageTable* file = FileFor(type);
  if (file == nullptr) return MissingFileCode();
  int record_type = type & 0xFF;
  dBProfile cursor(*file);
  if (!cursor.Seek(record_type)) return err::kFailure;
  auto* bytes = static_cast<std::uint8_t*>(out);
  if (part == 0) {
    // A type with no data succeeds once its record is found, without touching the buffer, so a
    // null pointer is refused only when there is something to copy.
    std::size_t n = profile::DataSize(record_type);
    if (n > 0 && (bytes == nullptr || !cursor.ReadData(bytes, n))) return err::kFailure;
  } else if (std::size_t offset = PolicyWordOffset(record_type, part); offset != 0) {
    std::array<std::uint8_t, LoginPolicy::kSize> data{};
    if (bytes == nullptr || !cursor.ReadData(data.data(), data.size())) return err::kFailure;
    // The two bytes are copied as stored, low byte first.
    std::memcpy(bytes, data.data() + offset, 2);
  }
  return err::kOk;
}

EngineError Profile::Set(int type, int part, const void* in) {
  PageTable* file = FileFor(type);
  if (file == nullptr) return MissingFileCode();
  // Only dirvault's records need administrator rights; a user may change those of their own
  // mailbox.
  if (AddressesPostOffice(type) && !IsAdministratorState(session_.login_state())) return err::kPermissionDenied;
  const auto* bytes = static_cast<const std::uint8_t*>(in);
  if (bytes == nullptr) return err::kFailure;
  int record_type = type & 0xFF;
  std::size_t offset = PolicyWordOffset(record_type, part);
  std::size_t n = profile::DataSize(record_type);
  UpdateScope update(*file);
  dBProfile cursor(*file);
  if (!cursor.Seek(record_type)) return err::kFailure;
  if (part == 0) {
    if (n > 0 && !cursor.WriteData(bytes, n)) return err::kFailure;
  } else if (offset != 0) {
    // A single word is changed by reading the whole record, replacing two bytes and writing it all
    // back. Part 4, for example, replaces bytes 6 and 7 and keeps the other sixteen.
    std::array<std::uint8_t, LoginPolicy::kSize> data{};
    if (!cursor.ReadData(data.data(), data.size())) return err::kFailure;
    std::memcpy(data.data() + offset, bytes, 2);
    if (!cursor.WriteData(data.data(), data.size())) return err::kFailure;
  }
  update.Commit();
  return err::kOk;
}

LoginPolicy ReadLoginPolicy(PageTable& dirvault) {
  std::array<std::uint8_t, LoginPolicy::kSize> data{};
  PageTableStore store(dirvault);
  // The result is not tested, since the buffer starts as zeros. Those decode to a minimum length
  // of 1, no expiry and no failure limit.
  ReadKeyedProfile(kLoginPolicyKey, data.data(), data.size(), store);
  return LoginPolicy::Decode(data.data());
}

bool MessageLogCopyWanted(PageTable& dirvault) {
  constexpr std::size_t kOptionsWord = 4;
  std::array<std::uint8_t, 14> data{};
  PageTableStore store(dirvault);
  ReadKeyedProfile(kMessageOptionsKey, data.data(), data.size(), store);
  // The bit is a switch for turning the copy off, so zeros mean that it is wanted.
  return (LoadLe16(data.data() + kOptionsWord) & 0x0001) == 0;
}

bool CheckStoredPassword(PageTable& file, const char* password) {
  DBP stored = file.ReadLong(header::kPassword);
  if (stored == 0) return false;
  std::uint16_t length = file.ReadWord(header::kPasswordLength);
  StoredPassword form{};
  if (!ReadRecord(file, stored, form.size(), form.data())) return false;
  // The length word is passed on as stored, length plus 1, and a null password is compared as an
  // empty one.
  return file.MatchStoredPassword(form.data(), length, password != nullptr ? password : "");
}

}  // namespace po
