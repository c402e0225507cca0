#pragma once
// The scratch files of the content streams of a message being composed,
// one per stream number, owned by the message's record.
//
// A file is named ".\" + 8 upper-case hexadecimal digits + ".S" + the
// stream number in at least two digits, in the current directory, and is
// created only when no file or link of that name is there, readable by
// this user alone: a name that is taken is left as it is and the next
// number is tried. The file stays open from its creation until it is
// removed, so nobody can put another file in its place in between.
// Files are removed when their stream goes, when the message is stored, when
// the record is released and on the fatal path (Session::Fail), since
// nothing else would remove them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/session/session.h"

namespace po {

class Crypt;

class TempStreamFiles final : protected PendingChanges {
 public:
  explicit TempStreamFiles(Session* session);
  // Closes and removes every file it still holds.
  ~TempStreamFiles();
  TempStreamFiles(const TempStreamFiles&) = delete;
  TempStreamFiles& operator=(const TempStreamFiles&) = delete;

  // A new, empty file for `stream_number` (one made before for it is
  // removed first), open for reading and writing; null when none could be
  // created.
  Crypt* Create(std::uint16_t stream_number);
  // The open file of `stream_number`, or null.
  Crypt* Find(std::uint16_t stream_number) const;
  void Remove(std::uint16_t stream_number);
  void RemoveAll() noexcept;
  bool empty() const { return files_.empty(); }

  // The name a file of `stream_number` takes under the record number
  // `number`.
  static std::string NameFor(std::uint32_t number, std::uint16_t stream_number);
  // The number the next created file's name starts from.
  std::uint32_t next_number() const { return next_number_; }

 protected:
  void DiscardPendingChanges() noexcept override { RemoveAll(); }

 private:
  static void CloseAndDelete(Crypt& file) noexcept;

  Session* session_;
  std::uint32_t next_number_;
  std::map<std::uint16_t, std::unique_ptr<Crypt>> files_;
};

}  // namespace po
