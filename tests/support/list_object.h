#pragma once
// A small in-memory engine object for tests of the object base and of the
// flat call interface: records at ids 2, 4, 6, ... named by a list of texts
// (text attribute 0x1000:3), with the record's index times 10 as a 16-bit
// attribute (0x2000:4) and times 100 as a 32-bit one (0x4000:5), of a
// chosen kind.

#include <string>
#include <vector>

#include "engine/base/engine_object.h"

namespace po::test {

class ListObject : public EngineObject {
 public:
  ListObject(Session* session, std::vector<std::string> names, ObjectKind kind = kind::kBase);

  std::uint32_t PrevId() override;
  std::uint32_t NextId() override;
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  std::int16_t Add(EngineObject* source, std::uint32_t value, const String* name) override;
  std::int16_t Delete() override;
  std::uint32_t MaxCount() override { return 0; }
  std::uint32_t FirstId() override { return names_.empty() ? 0 : 2; }

  const std::vector<std::string>& names() const { return names_; }
  // Lets a test put the object over a record file as another kind.
  void UseFile(RecordFile* file, ObjectKind kind) {
    file_ = file;
    kind_ = kind;
  }
  // What the last Add was given, for checks of the forwarding calls.
  EngineObject* last_source = nullptr;
  std::uint32_t last_value = 0;
  std::string last_name;
  bool last_had_name = false;
  int deletes = 0;
  // Answer GetAttribute in an engine-made buffer rather than the caller's.
  bool answer_elsewhere = false;

 private:
  std::vector<std::string> names_;
};

}  // namespace po::test
