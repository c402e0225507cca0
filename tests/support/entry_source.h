#pragma once
// A directory cursor standing on one entry, for tests that add entries to
// participant lists without a directory: it answers the user number
// (0x4000:9), the name in the last-first form (0x1000:3), its buffer size
// (0x2000:2) and the entry flags (0x2000:10).

#include <cstdint>
#include <string>

#include "engine/base/engine_object.h"

namespace po::test {

class EntrySource : public EngineObject {
 public:
  EntrySource(Session* session, std::uint32_t number, std::string last_first, std::uint16_t flags = 0);

  std::uint32_t PrevId() override { return 0; }
  std::uint32_t NextId() override { return 0; }
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  std::int16_t Add(EngineObject* source, std::uint32_t value, const String* name) override;
  std::int16_t Delete() override;
  std::uint32_t MaxCount() override { return 0; }
  std::uint32_t FirstId() override { return 1; }

 private:
  std::uint32_t number_;
  std::string name_;
  std::uint16_t flags_;
};

}  // namespace po::test
