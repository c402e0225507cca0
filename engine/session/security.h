#pragma once
// Security: the read-only engine object (type 143) over the post office's
// password policy. Its attributes need no current record and are 16-bit:
//   0x3000:1   1 when new passwords need not be typed twice (policy flag
//              0x0002 clear), else 0
//   0x3000:2   the policy flags masked with 0x0004 (4 or 0)
//   0x3000:4   the minimum password length (a stored -1 gives 0)
//   0x3000:8   the password lifetime in days (0: never expires)
//   0x3000:16  the failed log-ins allowed (0: no limit)
// Every other code gives null.

#include "engine/base/engine_error.h"
#include "engine/base/engine_object.h"

namespace po {

class PageTable;

class Security : public EngineObject {
 public:
  explicit Security(Session* session);

  std::uint32_t PrevId() override { return current_; }
  std::uint32_t NextId() override { return current_; }
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  std::int16_t SetAttribute(AttributeCode, const void*) override { return err::kFailure; }
  std::uint32_t Find(AttributeCode, const void*, int) override { return 0; }
  std::int16_t Add(EngineObject*, std::uint32_t, const String*) override { return err::kFailure; }
  std::int16_t Delete() override { return err::kFailure; }
  std::uint32_t MaxCount() override { return 0; }
  std::uint32_t FirstId() override { return current_; }

 private:
  PageTable* dirvault_;
};

}  // namespace po
