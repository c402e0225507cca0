/*
 * Answers engine calls from a vector of names, with ids worked out from positions: index i has id
 * 2 * (i + 1). Moving and reading start from current_, where 0 means there is no current record.
 * Add and Delete leave the names alone and just note the call for a test to check.
 */
#include "tests/support/list_object.h"

#include <cstring>

#include "engine/base/engine_error.h"
#include "engine/base/string.h"

namespace po::test {

ListObject::ListObject(Session* session, std::vector<std::string> names, ObjectKind kind)
    : EngineObject(session), names_(std::move(names)) {
  kind_ = kind;
}

std::uint32_t ListObject::PrevId() {
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return 0;
  }
  return current_ > 2 ? current_ - 2 : 0;
}

std::uint32_t ListObject::NextId() {
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return 0;
  }
  // With three names, id 4 gives 4 / 2 = 2, below 3, and so 6; id 6 gives 3 and ends the walk with
  // 0.
  return current_ / 2 < names_.size() ? current_ + 2 : 0;
}

void* ListObject::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if (current_ == 0 || current_ / 2 > names_.size()) return EngineObject::GetAttribute(code, buffer, size);
  // Id 6 gives index 2, so its word attribute is 20 and its long one 200.
  const std::size_t index = current_ / 2 - 1;
  if (code == MakeAttribute(kAttrWord, 4) && buffer != nullptr && size >= 2) {
    std::uint16_t v = static_cast<std::uint16_t>(index * 10);
    std::memcpy(buffer, &v, 2);
    return buffer;
  }
  if (code == MakeAttribute(kAttrLong, 5) && buffer != nullptr && size >= 4) {
    std::uint32_t v = static_cast<std::uint32_t>(index * 100);
    std::memcpy(buffer, &v, 4);
    return buffer;
  }
  if (code != MakeAttribute(kAttrText, 3)) return EngineObject::GetAttribute(code, buffer, size);
  const std::string& name = names_[index];
  if (answer_elsewhere || buffer == nullptr) {
    // The caller's size belongs to another buffer, so it is replaced too.
    buffer = EngineAlloc(name.size() + 1);
    size = name.size() + 1;
  }
  if (name.size() + 1 > size) return nullptr;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return buffer;
}

std::int16_t ListObject::Add(EngineObject* source, std::uint32_t value, const String* name) {
  last_source = source;
  last_value = value;
  last_had_name = name != nullptr;
  last_name = name != nullptr ? name->Text() : "";
  return err::kOk;
}

std::int16_t ListObject::Delete() {
  ++deletes;
  return err::kOk;
}

}  // namespace po::test
