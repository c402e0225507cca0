#pragma once
// The cursor over the participants of one mailing list or bulletin board
// (object type 138): directory users named by user number and name, kept
// in name order. Participants of dirvault's lists (public lists and
// boards) are changed only in log-in states 2 and 3.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/engine_object.h"
#include "engine/lists/titled_file.h"
#include "engine/lists/titled_record.h"

namespace po {

class Folder;
struct ParticipantRecord;

class Participant : public EngineObject {
 public:
  // The participants of the parent's current record, positioned on the
  // first. A parent without a current record gives an empty cursor.
  explicit Participant(Folder* parent);
  ~Participant() override;

  std::uint32_t PrevId() override;
  std::uint32_t NextId() override;
  // The user number (0x4000:9), the name (0x1000:3; a two-part name joined
  // by ", ") and its buffer size (0x2000:2); any other code is answered by
  // the participant's directory entry, null when the number names none.
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  // Adds the current entry of a directory cursor, the current participant
  // of another participant cursor, or the directory entry named by an
  // address list's current address.
  std::int16_t Add(EngineObject* source, std::uint32_t value, const String* name) override;
  std::int16_t Delete() override;
  // Removes the participant with the user number, found by a walk inside
  // the update that removes it, so that it is the list as it stands now:
  // 0 also when no participant has the number (another station removed it
  // first). The cursor then goes to the first participant.
  std::int16_t DeleteUser(std::uint32_t number);
  std::uint32_t MaxCount() override { return kMaxParticipants; }
  std::uint32_t FirstId() override;

  // The titled record whose participants the cursor shows; 0 for none.
  DBP list() const { return list_; }

  static constexpr std::uint32_t kMaxParticipants = 200;

 private:
  // The list record's field that holds the first participant (the chain's
  // head link, which Reset does not take from the cursor).
  DBP ListLink() const { return list_ + titled_field::kFirstParticipant; }
  bool IsParticipantPlace(DBP id);
  ParticipantRecord Read(DBP id);
  DBP CheckedNext(DBP next);
  // Inside an update: the participant with the user number, 0 for none.
  DBP FindUser(std::uint32_t number);
  // Inside an update: takes the participant out of the chain and lowers
  // the list's count; its bytes stay in the file.
  void Unlink(DBP id);
  // The stored name as a caller sees it, and the buffer size it needs.
  std::string DisplayName(const ParticipantRecord& record, std::size_t* buffer_size);
  void* DirectoryAttribute(AttributeCode code, void* buffer, std::size_t size);
  std::int16_t AddEntryOf(EngineObject* source);
  std::int16_t AddNamedByAddress(EngineObject* address_list);

  std::unique_ptr<TitledFile> titled_;
  bool post_office_ = false;
  DBP list_ = 0;
};

}  // namespace po
