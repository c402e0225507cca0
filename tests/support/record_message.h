#pragma once
// A stand-in for the message cursor in tests: an engine object of kind 4
// that holds one message record (a new one, or a stored one by slot and
// sequence number) and hands it out as attribute (0,3), so that items,
// content streams and attached messages can be opened under it through
// the engine's factory.
//
// Also a scoped change of the current directory, where content streams
// keep their scratch files.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/engine_object.h"

namespace po {
class HeadBuf;
}

namespace po::test {

class RecordMessage : public EngineObject {
 public:
  // A new message of the session.
  explicit RecordMessage(Session* session);
  // A stored message of the session's message database.
  RecordMessage(Session* session, std::uint32_t slot, std::uint32_t sequence);
  RecordMessage(Session* session, std::shared_ptr<HeadBuf> record);

  std::uint32_t PrevId() override { return 0; }
  std::uint32_t NextId() override { return 0; }
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  std::int16_t Add(EngineObject*, std::uint32_t, const String*) override { return -1; }
  std::int16_t Delete() override { return -1; }
  std::uint32_t MaxCount() override { return 0; }
  std::uint32_t FirstId() override { return 1; }

  const std::shared_ptr<HeadBuf>& record() const { return record_; }

 private:
  std::shared_ptr<HeadBuf> record_;
};

class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::string& path);
  ~ScopedCurrentDirectory();
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::string previous_;
};

}  // namespace po::test
