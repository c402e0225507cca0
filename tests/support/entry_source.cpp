/*
 * Answers attribute queries for a single directory entry from values fixed at construction.
 * GetAttribute copies the value out and returns the caller's buffer, or null when the buffer is
 * null or too small or the attribute is another one. Add and Delete always report failure.
 */
#include "tests/support/entry_source.h"

#include <cstring>

#include "engine/base/engine_error.h"

namespace po::test {

EntrySource::EntrySource(Session* session, std::uint32_t number, std::string last_first, std::uint16_t flags)
    : EngineObject(session), number_(number), name_(std::move(last_first)), flags_(flags) {
  kind_ = kind::kDirectory;
  current_ = 1;
}

void* EntrySource::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  // Counts the terminator, so "Smith" reports 6 and its text needs a buffer of at least 6 bytes.
  const std::uint16_t name_size = static_cast<std::uint16_t>(name_.size() + 1);
  if (buffer == nullptr) return nullptr;
  if (code == MakeAttribute(kAttrLong, 9) && size >= 4) return std::memcpy(buffer, &number_, 4);
  if (code == MakeAttribute(kAttrWord, 2) && size >= 2) return std::memcpy(buffer, &name_size, 2);
  if (code == MakeAttribute(kAttrText, 3) && size >= name_size) return std::memcpy(buffer, name_.c_str(), name_size);
  if (code == MakeAttribute(kAttrWord, 10) && size >= 2) return std::memcpy(buffer, &flags_, 2);
  return nullptr;
}

std::int16_t EntrySource::Add(EngineObject*, std::uint32_t, const String*) { return err::kFailure; }
std::int16_t EntrySource::Delete() { return err::kFailure; }

}  // namespace po::test
