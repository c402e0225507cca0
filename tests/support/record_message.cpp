/*
 * Serves one message record through the engine object interface, and changes the current directory
 * for the length of a scope. The public constructors all end in the one that takes a shared
 * record, which keeps the record alive as long as this object.
 */
#include "tests/support/record_message.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "messages/record/head_buf.h"

namespace po::test {

RecordMessage::RecordMessage(Session* session) : RecordMessage(session, std::make_shared<HeadBuf>(session, 0, 0)) {}

RecordMessage::RecordMessage(Session* session, std::uint32_t slot, std::uint32_t sequence)
    : RecordMessage(session, std::make_shared<HeadBuf>(session, slot, sequence)) {}

RecordMessage::RecordMessage(Session* session, std::shared_ptr<HeadBuf> record)
    : EngineObject(session), record_(std::move(record)) {
  kind_ = kind::kMessages;
  current_ = 1;
}

void* RecordMessage::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if (code == MakeAttribute(0, 3)) {
    // The pointer itself is copied out as bytes, so it must be converted to HeadStrm* first. The
    // caller gets no share in the ownership.
    HeadStrm* held = record_.get();
    if (buffer == nullptr || size < sizeof held) return nullptr;
    std::memcpy(buffer, &held, sizeof held);
    return buffer;
  }
  return EngineObject::GetAttribute(code, buffer, size);
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& path) {
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) != nullptr) previous_ = here;
  // An empty previous_ tells the destructor that there is nothing to go back to.
  if (chdir(path.c_str()) != 0) previous_.clear();
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  if (!previous_.empty()) (void)!chdir(previous_.c_str());
}

}  // namespace po::test
