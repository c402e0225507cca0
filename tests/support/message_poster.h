#pragma once
// Puts messages into a post office through the message layer, as a
// station's mail program would: it logs in as the author, composes a
// record (subject, author), addresses it through the message's recipient
// address list (users of the directory, the author's folders, bulletin
// boards) and sends it through the engine's send, which stores it in
// msgvault with one reference per link made (a copy into the author's
// "Message Log" when there is one). A name given twice is written a second
// time directly, as another station's program may do. Its items
// (text and file items) are added through the engine's item and
// content-stream lists, their bytes written in 512-byte units through the
// column transposition, as the item writers store them; a stored message
// can be carried along as an attached message, as a forward carries its
// source.
//
// It also reads back what a container holds: the messages of the user's
// inbox or a folder (following the link chain) and of a board (by number).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"

namespace po {
class EngineObject;
class Session;
}

namespace po::test {

struct MessageRecipient {
  // Users as the directory stores them ("Smith, John"); a folder of the
  // author (kind 256) or a board (kind 512) by title.
  std::string name;
  std::uint32_t kind = 8;  // 8 To, 0x800 Cc, 0x20000 Bcc, 16 / 0x1000 / 0x40000 never delivered
};

struct MessageItem {
  std::uint16_t type = 1;  // 1 text (a body and an empty attribute stream), 3 file
  std::string title;
  std::string content;
};

// A stored message, by slot and sequence number.
struct StoredMessage {
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
};

struct MessageToPost {
  std::string subject;
  std::vector<MessageItem> items;
  // Carried along as an attached message (one: a message has one source).
  std::optional<StoredMessage> attached;
  std::vector<MessageRecipient> recipients;
  int priority = 0;
  bool receipt = false;
  // The packed DateStamp and TimeStamp of the record; 0 keeps the moment
  // it was composed.
  std::uint32_t date = 0;
  std::uint32_t time = 0;
  // Saved as a draft into the author's "Drafts" (made when missing)
  // instead of sent; its recipients are kept in the record.
  bool draft = false;
};

struct PostedMessage {
  EngineError error = 0;  // the first refusal met
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  int not_delivered = 0;
  bool all_mailboxes_opened = true;
};

// In a session logged in as the author.
PostedMessage PostMessage(Session* session, const MessageToPost& plan);
// Adds the items to a message being composed, as PostMessage does.
EngineError AddMessageItems(Session* session, EngineObject& message, const std::vector<MessageItem>& items);
// Logs in to `directory` as `author` with `password`, posts, logs out.
PostedMessage PostMessage(const std::string& directory, const std::string& author, const std::string& password,
                          const MessageToPost& plan);

struct HeldMessage {
  std::uint32_t link = 0;  // the link's id, or the board message number
  std::uint16_t flags = 0;
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  std::string subject;
  std::string author;
  std::int16_t references = 0;
  std::uint32_t container = 0;  // the titled record of the folder, inbox or board
};

// What a stored message holds, read back through the engine's lists: each
// item with its streams' bytes (in the units they were written in), and
// each attached message's subject and embedded bytes as stored.
struct ReadStream {
  std::uint16_t sub_stream = 0;
  std::uint16_t class_word = 0;
  std::string bytes;
};
struct ReadItem {
  std::string title;
  std::uint16_t type = 0;  // 0: none
  std::uint32_t size = 0;
  std::vector<ReadStream> streams;
};
struct ReadAttached {
  std::string subject;
  std::string stored_bytes;  // the embedded record as it lies in the body
  std::vector<std::string> item_titles;
};
struct MessageContent {
  EngineError error = 0;
  std::vector<ReadItem> items;
  std::vector<ReadAttached> attached;
};
MessageContent ReadMessageContent(Session* session, std::uint32_t slot, std::uint32_t sequence);

// The messages of the session's inbox (container "" ) or of its folder
// titled `folder`, in chain order.
std::vector<HeldMessage> FolderMessages(Session* session, const std::string& folder = "");
// The messages of the board titled `board`, by number.
std::vector<HeldMessage> BoardMessages(Session* session, const std::string& board);

}  // namespace po::test
