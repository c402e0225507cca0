// Restoring an archived message into a folder of the user.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/progress_notifier.h"
#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "engine/files/msg_pt.h"
#include "messages/archive/archive.h"
#include "messages/archive/archive_file.h"
#include "messages/archive/archived_record.h"
#include "messages/delivery/send_message.h"
#include "messages/lists/par_list.h"
#include "messages/record/field_code.h"
#include "messages/record/stream_entry.h"

namespace po {
namespace {

constexpr std::uint32_t kFirstField = 32;

// The entries' data of an archived record, copied byte for byte from the
// archive into the new stored record: the bytes keep their column
// scramble, and the message database's cipher goes on as they are written.
class ArchivedBodies final : public EntryDataSource {
 public:
  // `record` is the archived record, loaded; its entries' positions are
  // taken now, before the store lays the body out anew.
  explicit ArchivedBodies(HeadBuf& record) : file_(*record.file()), record_position_(record.position()) {
    const std::uint32_t author = record.FindField(field_code::kAuthor);
    for (std::uint32_t at = kFirstField; at < author; at = record.NextField(at)) {
      const std::uint8_t type = record.FieldType(at);
      if (type != field_type::kStreamEntry && type != field_type::kAttachedEntry) continue;
      positions_.push_back(StreamEntry(record.MutableFieldData(at) - 2).position());
    }
  }

  bool WriteEntryData(std::uint32_t index, std::uint32_t length, MsgPT& file) override {
    if (index >= positions_.size()) return false;
    std::array<std::uint8_t, kArchiveCopyPiece> piece;
    for (std::uint32_t copied = 0; copied < length;) {
      const std::uint32_t n = std::min(kArchiveCopyPiece, length - copied);
      const std::uint64_t from = std::uint64_t{static_cast<std::uint32_t>(record_position_)} + positions_[index] + copied;
      if (from + n > 0x7FFFFFFFu || !file_.Seek(static_cast<std::int32_t>(from)) || file_.Read(piece.data(), n) != n ||
          file.Write(piece.data(), n) != n) {
        return false;
      }
      copied += n;
    }
    return true;
  }

 private:
  MsgPT& file_;
  std::int32_t record_position_;
  std::vector<std::uint32_t> positions_;
};

}  // namespace

std::int16_t Archive::RestoreTo(EngineObject* list) {
  auto* messages = dynamic_cast<Msg*>(list);
  if (current_ == 0 || !archive_file_ || messages == nullptr || messages->kind() != kind::kMessages ||
      messages->container() == 0) {
    return err::kFailure;
  }
  ProgressNotifier progress(session_, ProgressKind::kRestoreFromArchive, nullptr, 0);
  // A record of its own, on a handle of its own, so that the cursor's
  // record stays as it is.
  std::shared_ptr<MsgPT> own = OpenArchiveFile(session_, path_, false, nullptr);
  if (!own) return err::kArchiveDamaged;
  // Read as its author reads it, so that the restored record keeps every
  // blind recipient the archived one holds.
  std::string author;
  {
    ArchivedRecord probe(session_, own, current_ - 1);
    if (probe.Load() == 0 || !probe.LoadAll()) return err::kArchiveDamaged;
    if (const std::uint32_t at = probe.FindField(field_code::kAuthor)) author = probe.FieldText(at);
  }
  ArchivedRecord archived(session_, own, current_ - 1);
  archived.set_reader(RecordReader{author, false});
  if (archived.Load() == 0 || !archived.LoadAll()) return err::kArchiveDamaged;

  OwnedObject folders(OpenObject(session_, nullptr, object_type::kFolders));
  DBP container = messages->container();
  if (!folders || folders->Find(kRecordIdAttribute, &container, find_mode::kExact) != container) {
    return err::kFailure;
  }
  HeadBuf copy(archived);
  auto only_the_folder = std::make_unique<ParList>(session_);
  if (only_the_folder->Add(folders.get(), recipient_kind::kOwnFolder, nullptr) != err::kOk) return err::kFailure;
  copy.ReplaceRecipientList(std::move(only_the_folder));
  ArchivedBodies bodies(archived);
  const EngineError result = DeliverRecord(session_, copy, false, nullptr, &bodies);
  if (result == err::kOk) messages->Last();
  return result;
}

}  // namespace po
