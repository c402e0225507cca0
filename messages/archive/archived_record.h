#pragma once
// The record of an archive cursor: a HeadBuf bound to a record of an
// archive file (slot 1, sequence 0, the record's offset) that keeps that
// file open as long as anyone holds the record.

#include <cstdint>
#include <memory>

#include "engine/files/msg_pt.h"
#include "messages/record/head_buf.h"

namespace po {

class ArchivedRecord final : public HeadBuf {
 public:
  ArchivedRecord(Session* session, std::shared_ptr<MsgPT> file, std::uint32_t position)
      : HeadBuf(session, 1, 0, file.get(), static_cast<std::int32_t>(position)), owned_file_(std::move(file)) {}

 private:
  std::shared_ptr<MsgPT> owned_file_;
};

}  // namespace po
