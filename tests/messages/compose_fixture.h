#pragma once
// A message being composed by Smith on the built post office, with the
// engine's item, content-stream and attached-message lists opened under
// it through the factory, and the current directory (where streams keep
// their scratch files) in a directory of the test's own.

#include <memory>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"
#include "messages/items/for_seg.h"
#include "messages/items/item.h"
#include "messages/items/seg.h"
#include "messages/record/head_buf.h"
#include "tests/messages/message_office.h"
#include "tests/support/record_message.h"

namespace po::test {

struct ObjectCloser {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using Object = std::unique_ptr<EngineObject, ObjectCloser>;

class ComposeTest : public MessageOfficeTest {
 protected:
  // Builds the office (cipher kind 0 or 2) and starts a new message.
  void Start(std::uint8_t cipher_kind = 0);
  Object Open(EngineObject* parent, ObjectType type) { return Object(OpenObject(session(), parent, type)); }
  template <typename T>
  static T& As(Object& object) {
    return *dynamic_cast<T*>(object.get());
  }
  // Adds an item titled `title` to `items` and opens its stream list.
  Object AddItem(Object& items, const std::string& title);
  // Writes `bytes` into the list's current stream in 512-byte units through
  // the transposition; false when a unit did not go through.
  static bool WriteUnits(Seg& streams, const std::string& bytes);
  static std::string ReadUnits(Seg& streams, std::uint32_t unit = 512, bool scrambled = true);
  // Stores the message with one reference (delivered nowhere).
  StoredRecord Store();
  // The names in the scratch directory.
  std::vector<std::string> ScratchFiles() const;

  Session* session() const { return smith_session_.get(); }
  HeadBuf& record() { return *message_->record(); }

  TempDir scratch_;
  ScopedCurrentDirectory in_scratch_{scratch_.path()};
  LoggedIn smith_session_;
  std::unique_ptr<RecordMessage> message_;
};

std::string Pattern(std::size_t n, unsigned seed);

}  // namespace po::test
