/*
 * Brings a message to the state the stream tests need and moves bytes through its content streams.
 * Start comes first: it builds the office, logs Smith in and makes the record that the other
 * methods fill, store and read. WriteUnits and ReadUnits both default to units of 512 bytes, so a
 * stream read from its start meets the boundaries it was written with.
 */
#include "tests/messages/compose_fixture.h"

#include <algorithm>
#include <filesystem>

#include "messages/record/field_code.h"

namespace po::test {

void ComposeTest::Start(std::uint8_t cipher_kind) {
  BuildOffice(cipher_kind);
  smith_session_ = LogIn(kSmith);
  message_ = std::make_unique<RecordMessage>(session());
  ASSERT_TRUE(record().AppendField(field_code::kSubjectText, "Composed"));
  ASSERT_TRUE(record().AppendField(field_code::kAuthorText, "John Smith"));
}

Object ComposeTest::AddItem(Object& items, const std::string& title) {
  EXPECT_EQ(AddNamedEntry(items.get(), title.c_str()), err::kOk);
  return Open(items.get(), object_type::kContentStreams);
}

bool ComposeTest::WriteUnits(Seg& streams, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += 512) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(512, bytes.size() - at));
    if (streams.WriteStream(n, bytes.data() + at, true) != n) return false;
  }
  return true;
}

std::string ComposeTest::ReadUnits(Seg& streams, std::uint32_t unit, bool scrambled) {
  std::string bytes;
  std::string chunk(unit, '\0');
  while (const std::uint32_t got = streams.ReadStream(unit, chunk.data(), scrambled)) bytes.append(chunk, 0, got);
  return bytes;
}

StoredRecord ComposeTest::Store() { return record().Store(1); }

std::vector<std::string> ComposeTest::ScratchFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Pattern(std::size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  // The i / 251 term breaks the 256-byte period of i * 131: byte 512 differs from byte 0 by 2, so
  // two swapped 512-byte units do not compare equal.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
  return bytes;
}

}  // namespace po::test
