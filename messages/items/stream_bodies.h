#pragma once
// The data of a record's entries as a store writes it (HeadBuf::Store): the
// content streams copied as they are, each from where it lies while the
// message is composed (its scratch file, or the stored message it
// shares), and the attached messages: embedded data through the column
// transposition, the source record written as a kind-'F' record.
//
// Made over the record before the store lays the body out: it keeps the
// entries' positions of then, and gives each entry its old position back
// while its data is copied.

#include <cstdint>
#include <memory>
#include <vector>

#include "messages/record/head_buf.h"

namespace po {

class StreamBodies final : public EntryDataSource {
 public:
  explicit StreamBodies(std::shared_ptr<HeadBuf> record);

  bool WriteEntryData(std::uint32_t index, std::uint32_t length, MsgPT& file) override;

 private:
  struct Entry {
    std::uint32_t offset = 0;     // of the field in the record
    bool attached = false;
    std::uint32_t ordinal = 0;    // 1-based among the entries of its kind
    std::uint32_t position = 0;   // before the layout
  };
  std::shared_ptr<HeadBuf> record_;
  std::vector<Entry> entries_;
};

}  // namespace po
