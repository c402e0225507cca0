#pragma once
// HeadIter: an engine object whose records are the fields of one message
// record that a 32-bit selector picks out (field_code.h), numbered 1 to n
// in record order. The lists of a message's addresses, content streams,
// attached messages and items derive it; Route (kind 0x4000) is the list
// of the route hops behind one address.
//
// The list holds one share of the record, so the record stays in memory
// while the list is open. The current id is the number of the current
// field; the count is kept in the base's head-link word. The last field
// found is cached: moving forward goes on from it, any other move searches
// again from the first field.

#include <cstdint>
#include <memory>

#include "engine/base/engine_object.h"

namespace po {

class HeadBuf;

class HeadIter : public EngineObject {
 public:
  // A list over a new, empty record, selector 0.
  explicit HeadIter(Session* session);
  // A list over `parent`'s record: a record-field list's own record, or
  // the record a message object holds (attribute (0,3)); counted and
  // positioned on its first field.
  HeadIter(EngineObject* parent, std::uint32_t selector);
  // The same over a record given directly.
  HeadIter(EngineObject* parent, std::shared_ptr<HeadBuf> record, std::uint32_t selector);
  ~HeadIter() override;

  std::uint32_t PrevId() override;
  std::uint32_t NextId() override;
  void Reset() override;
  // The current field's type as 1 << type (0x40000006), its data length
  // (0x20000002) and text (0x10000003); then the record id; then the
  // record-level attributes relative to the current field.
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  // 0x40000006 changes the current field's type; 0x10000003 is refused.
  std::int16_t SetAttribute(AttributeCode code, const void* value) override;
  // Appends a field of `code` with the text `name` (0, or -2 when full).
  std::int16_t Add(EngineObject* source, std::uint32_t code, const String* name) override;
  // Deletes the current field; the first becomes current.
  std::int16_t Delete() override;
  std::uint32_t Current() override { return current_; }
  std::uint32_t Count() override;
  std::uint32_t MaxCount() override { return 0; }
  std::uint32_t FirstId() override;

  // Slot 24: the record.
  virtual std::shared_ptr<HeadBuf> GetRecord() { return record_; }
  // The record the list itself holds (for an attached-message list the
  // carrier, where GetRecord gives the attached message).
  const std::shared_ptr<HeadBuf>& held_record() const { return record_; }
  // Slot 25: the offset of the current field in the record, 0 for none.
  virtual std::uint32_t CurrentField();

  // Another selector; counted afresh, the first field current.
  void SetSelector(std::uint32_t selector);
  std::uint32_t selector() const { return selector_; }

 protected:
  // Counts the fields (the search runs out and sets the count) and makes
  // the first current.
  void CountAndStart();
  void set_count(std::uint32_t count) { head_link_ = count; }

  std::uint32_t selector_ = 0;
  std::shared_ptr<HeadBuf> record_;
  bool restart_ = true;
  std::uint32_t cached_position_ = 0;
  // Fields found up to and including the cached one.
  std::uint32_t cached_found_ = 0;
};

class Route : public HeadIter {
 public:
  explicit Route(Session* session);
  // Under an address list or another route: the hops behind its current
  // field, as long as they are fields the selector names.
  Route(EngineObject* parent, std::uint32_t selector);

  // Appends, for each field of `source` (first to last), a field of `code`
  // with that field's text; -2 at the first that does not fit; 0 without
  // a source.
  std::int16_t Add(EngineObject* source, std::uint32_t code, const String* name) override;
  // Hops go with their address: -1.
  std::int16_t Delete() override;
  std::uint32_t CurrentField() override;

  std::uint32_t start_offset() const { return start_offset_; }

 private:
  std::uint32_t start_offset_ = 0;
};

// The first field behind `field` (before `end`) whose type `group` selects
// by bit, or 0.
std::uint32_t FindFieldAfter(HeadBuf& record, std::uint32_t field, std::uint32_t end, std::uint32_t group);

}  // namespace po
