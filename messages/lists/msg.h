#pragma once
// Msg (object type 133, kind 4): the cursor over the messages of the inbox
// or a folder. Its current record is a message link of the user's mailbox
// file (messages/lists/message_link.h); the stored record the link names is
// held in a HeadBuf, bound afresh at every move and read when an attribute
// needs it.
//
// Every change of links and counters is made in one update of the mailbox
// file under its lock on bytes 0-511; a stored record's reference count
// changes under the lock of the record's own first 512 bytes.
//
// The messages of a bulletin board are numbered, not chained: their cursor
// (BBoardMsg, messages/lists/bboard_msg.h) derives this one and replaces
// what reads or changes a link.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/base/engine_error.h"
#include "engine/base/engine_object.h"
#include "messages/lists/message_link.h"

namespace po {

class Folder;
class HeadBuf;
class TitledFile;

// Delete, mark read, copy and receipt clearing on a cursor without a
// container.
inline constexpr EngineError kNoContainer = 100;

// The attribute codes of the cursor's own tables.
namespace msg_attr {
inline constexpr AttributeCode kParentKind = MakeAttribute(0, 5);
inline constexpr AttributeCode kRecord = MakeAttribute(0, 3);
inline constexpr AttributeCode kItemSummary = 0x10000008;
inline constexpr AttributeCode kSlotNumber = 0x40000007;
inline constexpr AttributeCode kSequenceNumber = 0x40000005;
inline constexpr AttributeCode kReadMark = 0x2000000D;
inline constexpr AttributeCode kDate = 0x40000003;
inline constexpr AttributeCode kTime = 0x40000004;
inline constexpr AttributeCode kItemCount = 0x2000000E;
inline constexpr AttributeCode kEntryCount = 0x2000000F;
inline constexpr AttributeCode kRecordLength = 0x40000010;
inline constexpr AttributeCode kLogCopy = 0x20400001;
inline constexpr AttributeCode kFirstRecipient = 0x10000021;
inline constexpr AttributeCode kSubject = 0x10000020;
inline constexpr AttributeCode kAuthor = 0x10000002;
inline constexpr AttributeCode kClientStamp = 0x0800001D;
inline constexpr AttributeCode kMsgFlags = 0x0800001C;
inline constexpr AttributeCode kRoute = MakeAttribute(0, 0x8000);
inline constexpr AttributeCode kReferenceCount = 0x20000011;
inline constexpr AttributeCode kIsReceipt = 0x20200000;
inline constexpr AttributeCode kReceiptWanted = 0x20004000;
inline constexpr AttributeCode kPriority = 0x20400000;
inline constexpr AttributeCode kIgnored = 0x40000006;
}  // namespace msg_attr

// Codes of Msg::Add. Copy and move take another cursor's message into
// this container; the others take parts of a source message into this
// cursor's record (bits, run in this order when several are set).
namespace msg_add {
inline constexpr std::uint32_t kCopy = 0;
inline constexpr std::uint32_t kMove = 0xFFFFFFFFu;
inline constexpr std::uint32_t kAuthor = 0x10000002;  // the author and its route hops (this code alone)
inline constexpr std::uint32_t kItems = 0x10000000;
inline constexpr std::uint32_t kItemsToo = 0x40;
inline constexpr std::uint32_t kAttachedMessages = 0x80000;
inline constexpr std::uint32_t kRecipients = 0x1;
}  // namespace msg_add

// Subjects hold at most this many characters.
inline constexpr std::size_t kMaxSubjectChars = 60;

class Msg : public EngineObject {
 public:
  // The messages of the inbox or folder that is `parent`'s current record.
  explicit Msg(Folder* parent);
  // A new message of the session's user: its record in memory only, with
  // the new-message defaults (the author's display name with this post
  // office as its route); it is stored by sending or saving it.
  explicit Msg(Session* session);
  // A new message made under the message `source` stands on (a reply or a
  // forward starts so): the new-message defaults, the back reference of
  // `source`'s message, and copies of its items with their streams.
  explicit Msg(Msg& source);
  ~Msg() override;

  // Whether sending copies the message into "Message Log" (the log-copy
  // flag, attribute 0x20400001; set for a new message). A receipt never
  // is copied, whatever the flag says.
  bool WantsLogCopy() const { return log_copy_ != 0 && kind() != kind::kReceipts; }

  std::uint32_t PrevId() override;
  std::uint32_t NextId() override;
  std::uint32_t SetCurrent(std::uint32_t id) override;
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  std::int16_t SetAttribute(AttributeCode code, const void* value) override;
  std::uint32_t Find(AttributeCode code, const void* key, int mode) override;
  // From another message cursor: code 0 copies its current message into
  // this container, code -1 moves it here (0, 100 without a container,
  // -1, or -12 when the source's record cannot be read). The codes of
  // msg_add take the source's author, items or attached messages into
  // this cursor's record, which only a message not yet stored accepts
  // (-1 otherwise, -2 when full); 0x1 takes its recipients, each resolved
  // (-2 ends the walk). A source that is not a message: 0. Without a
  // source a new message is sent.
  std::int16_t Add(EngineObject* source, std::uint32_t code, const String* name) override;
  // Takes the current message out of the container and gives up its
  // reference; the first message becomes current. 0; 11 without a current
  // link; 100 without a container; -1 when the link could not be unlinked.
  std::int16_t Delete() override;
  std::uint32_t First() override;
  std::uint32_t Last() override;
  std::uint32_t Next() override;
  std::uint32_t Previous() override;
  std::uint32_t Count() override;
  std::uint32_t MaxCount() override { return 0; }
  std::uint32_t FirstId() override;

  // Slot 24: binds the record to the current link's stored message.
  virtual void LoadCurrent();
  // Slot 25: the current link's slot and sequence numbers; 0 and 0 without
  // one.
  virtual void GetLinkNumbers(std::uint32_t* slot, std::uint32_t* sequence);
  // Slot 26: only an archive restores (-1).
  virtual std::int16_t RestoreTo(EngineObject* list);

  // Copies (or with `move` moves) the source cursor's current message into
  // this container, behind its last link. A move inserts the new link
  // before it unlinks the source, so a failed insert leaves the source
  // where it was.
  std::int16_t CopyToContainer(Msg& source, bool move);

  DBP container() const { return container_; }
  const std::shared_ptr<HeadBuf>& record() const { return record_; }

 protected:
  // Puts a link to the stored record into this container (the delivery's
  // insertion): the new link's id, or the error. Tests replace it to make
  // an insertion fail.
  virtual std::pair<EngineError, DBP> InsertLink(std::uint16_t flags, std::uint32_t slot, std::uint32_t sequence);
  // Sends the return receipt that the current link owes its author.
  virtual void SendReceipt();

  // For a cursor whose records lie outside the containers (an archive):
  // the record it binds, and whether that is bound to a stored record.
  std::shared_ptr<HeadBuf>& mutable_record() { return record_; }
  void set_record_bound(bool bound) { record_bound_ = bound; }
  // The attributes of the bound stored record (header values, fields,
  // the record itself) as the current message's.
  void* StoredRecordAttribute(AttributeCode code, void* buffer, std::size_t size);

  // The current link, read afresh; nullopt without one. A current id
  // where no link can lie is damage.
  virtual std::optional<MessageLink> CurrentLink();
  // Takes the current link out of its chain and lowers the counters, in
  // one update; with `send_receipt` an owed receipt of an unread link is
  // sent first. False when the link was already out of its chain.
  virtual bool Unlink(bool send_receipt);
  // 0 when this session may take the current message out of the container
  // (a move out of it), else the engine error that refuses it.
  virtual EngineError MayTakeOut() { return err::kOk; }
  // Addresses this new message To the author of the message `source`
  // stands on: the address list's result, or -1 when it has no author.
  std::int16_t AddressToAuthorOf(Msg& source);

  std::unique_ptr<TitledFile> titled_;
  DBP container_ = 0;
  std::shared_ptr<HeadBuf> record_;

 private:
  // A record of the container, read afresh.
  std::uint16_t ContainerWord(std::uint32_t offset);
  std::int16_t MarkRead(std::int16_t value);
  // The link or first-link field whose next link is `id`.
  DBP Predecessor(DBP id, const MessageLink& link);
  // True when the chain still holds the link (a link marked unlinked by a
  // station that died before its whole update was written).
  bool StillChained(DBP id, const MessageLink& link);
  void LowerCounters(bool unread);
  void* ItemSummary(void* buffer, std::size_t size);
  void* FirstRecipient(void* buffer, std::size_t size);
  void* RecordAttribute(AttributeCode code, void* buffer, std::size_t size);
  std::int16_t SetLeadingField(std::uint32_t code, const void* value);
  std::int16_t SetAuthor(const char* text);
  std::int16_t SetRoute(const char* text);
  std::int16_t ClearReceiptWanted();
  std::uint32_t Landed(std::uint32_t id);
  std::int16_t TakeAuthorOf(Msg& source);
  // Adds each entry of the source's list of `type` to this record's.
  std::int16_t TakeListOf(Msg& source, std::uint16_t type);
  std::int16_t TakeRecipientsOf(Msg& source);
  void InitNewMessage();

  ObjectKind parent_kind_ = 0;
  std::int16_t log_copy_ = 0;
  std::int16_t date_set_ = 0;
  DBP cached_last_ = 0;
  // True when the record holds the current link's stored message (a link
  // with slot 0 names none).
  bool record_bound_ = false;
};

// The message cursor `object` is (of kind 4 or 0x2000, or one derived
// from those), else null.
inline Msg* AsMessage(EngineObject* object) {
  if (object == nullptr || (object->kind() & (kind::kMessages | kind::kBoardMessages)) == 0) return nullptr;
  return dynamic_cast<Msg*>(object);
}

}  // namespace po
