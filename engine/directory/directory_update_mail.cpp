// Mailing the directory-update text at the end of a post-office log-in: a
// new message to the board "##Directory Updates", subject "Automatic
// directory update", with TWMUPDAT imported into one file item. It is made
// and sent through the flat calls, as a station's mail program would.

#include <memory>
#include <string>

#include "engine/base/attribute_code.h"
#include "engine/base/date_time.h"
#include "engine/directory/directory_update_text.h"
#include "engine/files/file.h"
#include "engine/flat/flat_api.h"
#include "engine/lists/bboard.h"
#include "engine/session/session.h"

namespace po {
namespace {

constexpr char kSubjectText[] = "Automatic directory update";
constexpr AttributeCode kTitleAttribute = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kSubjectAttribute = 0x10000020;
// The item-list code that imports a DOS file as the item's file data.
constexpr AttributeCode kImportFileData = 8;
// The recipients the message is addressed through, and the address kind
// of a board.
constexpr std::uint32_t kRecipientSelector = 0x00073C18;
constexpr std::uint32_t kBoardAddress = 0x200;

struct Closer {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using Handle = std::unique_ptr<EngineObject, Closer>;

std::string ItemTitle(const std::string& file_name) {
  const DateTimeNow now = TodayAndNow();
  return file_name + " " + FormatDateTime(now.date, now.time);
}

}  // namespace

EngineError MailDirectoryUpdateFile(Session& session, const std::string& file_name) {
  Handle message(OpenObject(&session, nullptr, object_type::kMessages));
  Handle boards(OpenObject(&session, nullptr, object_type::kBulletinBoards));
  if (!message || !boards ||
      FindEntry(boards.get(), kTitleAttribute, kDirectoryUpdatesBoard, find_mode::kExact) == 0) {
    return err::kFailure;
  }
  Handle recipients(OpenAddressList(message.get(), kRecipientSelector));
  if (!recipients || AddFromObject(recipients.get(), boards.get(), kBoardAddress, nullptr) != err::kOk) {
    return err::kFailure;
  }
  if (SetAttribute(message.get(), kSubjectAttribute, kSubjectText) != err::kOk) return err::kFailure;
  Handle items(OpenObject(&session, message.get(), object_type::kItems));
  if (!items || AddNamedEntry(items.get(), ItemTitle(file_name).c_str()) != err::kOk ||
      SetAttribute(items.get(), kImportFileData, file_name.c_str()) != err::kOk) {
    return err::kFailure;
  }
  if (SendMessage(message.get()) != err::kOk) return err::kFailure;
  File(&session, file_name).Delete();
  return err::kOk;
}

EngineError PostDirectoryUpdates(Session& session) {
  if (session.changed_entry_count() == 0) return err::kOk;
  const EngineError written = WriteDirectoryUpdateFile(session, kDirectoryUpdateFile);
  // The changes of this log-in are told once.
  session.changed_entries().clear();
  session.set_changed_entry_count(0);
  if (written != err::kOk) return written;
  return MailDirectoryUpdateFile(session, kDirectoryUpdateFile);
}

}  // namespace po
