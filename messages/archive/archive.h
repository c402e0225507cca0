#pragma once
// Archive (object type 144, kind 0x80004): the message cursor over an
// archive file, a plain file outside the post office that holds copies of
// stored message records one after another (messages/archive/archive_file.h).
//
// The cursor keeps the ids of the records it found (offset + 1, rising);
// its record is bound to slot 1, sequence 0 and the record's offset in the
// archive file. Archived messages read as read; nothing is ever removed
// from an archive; appends go behind its last whole record under the
// archive's write lock; a message is restored into a folder as a new
// stored message.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages/lists/msg.h"

namespace po {

class MsgPT;

// The archive's path as a text attribute.
inline constexpr AttributeCode kArchivePathAttribute = 0x10000003;

class Archive final : public Msg {
 public:
  // Opens the archive file on `path` and indexes it. With `create` a path
  // where nothing exists gets a new, empty archive (made exclusively, for
  // this user only); anything else that cannot be opened as a plain file
  // (a symbolic link, a directory, no permission) is status -1 and left as
  // it was.
  Archive(Session* session, const std::string& path, bool create);
  ~Archive() override;

  // 0 usable; -1 cannot open or create; -4 not an archive.
  std::int16_t open_status() const { return open_status_; }

  std::uint32_t PrevId() override;
  std::uint32_t NextId() override;
  // Only the ids the cursor has found can become current.
  std::uint32_t SetCurrent(std::uint32_t id) override;
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  // Read marks and receipt flags cannot change: -1.
  std::int16_t SetAttribute(AttributeCode code, const void* value) override;
  // Appends a copy of the stored record of `source` (a message cursor
  // standing on a message) behind the archive's last record, under the
  // archive write lock; the new record becomes current. 0, also for a
  // source that is not a message; -1 when its record cannot be read; -47
  // when the archive does not end with a whole record; -3 when the disk
  // lacks room; a DOS error number when a piece could not be read or
  // written (the partial record is cut off again) or the lock could not be
  // had.
  std::int16_t Add(EngineObject* source, std::uint32_t code, const String* name) override;
  // Nothing is removed from an archive: -1.
  std::int16_t Delete() override;
  std::uint32_t First() override;
  std::uint32_t Last() override;
  std::uint32_t Next() override;
  std::uint32_t Previous() override;
  std::uint32_t Count() override;
  // Reads on behind the last record found: 1 when records were appended
  // since, else 0. The current record stays current.
  int Refresh(bool force) override;
  std::uint32_t FirstId() override;
  // Binds and loads the current record; one that cannot be loaded sets the
  // status -46.
  void LoadCurrent() override;
  // Slot -1, sequence 0: an archived message has no slot.
  void GetLinkNumbers(std::uint32_t* slot, std::uint32_t* sequence) override;
  // Stores a copy of the current archived message as a new message of the
  // folder that the message list `list` is open on (its link arrives
  // read); the list then stands on it. The delivery's result; -1 without a
  // current message or folder, -46 when the record cannot be read.
  std::int16_t RestoreTo(EngineObject* list) override;

  const std::string& path() const { return path_; }

 private:
  bool LoadRecordAt(std::uint32_t id);
  // The index position of `id`, or -1.
  std::ptrdiff_t IndexOf(std::uint32_t id) const;
  // Reads on behind `from` (a found id, or 0 for the first record),
  // adding every good record to the index; the last good id, or `from`.
  std::uint32_t ReadOn(std::uint32_t from);
  void BuildIndex();
  std::uint32_t FileLength();
  // The end of the last whole record, after reading on; -47 when the
  // archive does not end there.
  EngineError CheckEndsWhole(std::uint32_t* end);
  // Copies the record's bytes to the end of the archive, which is open
  // read-write under the lock: 0 or the DOS error of the failing file.
  std::int16_t CopyRecord(HeadBuf& source, std::uint32_t start);

  std::string path_;
  std::shared_ptr<MsgPT> archive_file_;
  std::int16_t open_status_ = 0;
  std::vector<std::uint32_t> index_;
};

}  // namespace po
