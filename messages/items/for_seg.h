#pragma once
// ForSeg (kind 0x8000): the messages a message carries inside itself, as
// its type-19 entries. An entry's data is a whole message record of kind
// 'F' embedded in the carrier's body; until the carrier is stored, an
// entry whose position is 0 stands for the carrier's source record (the
// message a forward carries), which is written as the embedded record when
// the carrier is stored.
//
// Positions of a stored carrier's entries count from the carrier's start,
// as the store lays them out; an entry copied into a message being
// composed holds its position in the message database.

#include <cstdint>
#include <memory>

#include "messages/items/seg.h"

namespace po {

inline constexpr std::uint32_t kAttachedSelector = 0x80000;
// At most this many attached messages per message.
inline constexpr std::uint32_t kMaxAttached = 32;

class ForSeg : public Seg {
 public:
  // Whatever the selector given, the list shows the attached messages.
  ForSeg(EngineObject* parent, std::uint32_t selector);
  explicit ForSeg(Session* session);
  ForSeg(Session* session, std::shared_ptr<HeadBuf> record);

  // 0x00080000: the current entry's flag word; the rest as a field list.
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  // A new entry behind the last content-stream or attached entry: zero, or
  // with a source list the words, length and position of its current
  // entry. 0, -1, or -2 when the message carries 32 already.
  std::int16_t Add(EngineObject* source, std::uint32_t value, const String* name) override;
  std::int16_t Delete() override;
  std::uint32_t MaxCount() override { return kMaxAttached; }

  // The current attached message's own record (the source record itself
  // for an entry still standing for it), or null: no current entry, or an
  // embedded record that is not a sound kind-'F' record inside its entry.
  std::shared_ptr<HeadBuf> GetRecord() override;
  // Copies the current attached message to `target`: embedded data as a
  // stream, the source record written as a kind-'F' record. The bytes the
  // target received.
  std::uint32_t CopyStreamTo(Crypt& target, bool scrambled) override;

 protected:
  void OpenStream(std::uint32_t offset) override;

 private:
  void TakeAttachedKind();
  // Where the data of an entry at `position` with `length` bytes lies in
  // the message database; false when it lies outside the carrier.
  bool DataPlace(std::uint32_t position, std::uint32_t length, std::uint32_t* at);
  std::uint32_t WriteSourceRecord(HeadBuf& source, Crypt& target);
};

}  // namespace po
