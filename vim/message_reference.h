#pragma once
// Opening stored messages and folders by the record ids the application
// holds, and the engine's readiness for the VIM layer.

#include <array>
#include <cstdint>

#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "vim/vim_status.h"

namespace po::vim {

// A stored message opened by reference: the message list positioned on
// the message, and the container (inbox or folder list) it was opened
// under, which lives as long as the list does.
struct MessageByReference {
  OwnedObject container;
  OwnedObject message;  // destroyed first
};

// Where an opened message came from: kind 4 a stored message (the area
// holds its 8-byte reference: message id, then folder id), kind 9 a message
// file (the area holds its zero-terminated path).
struct MessageSource {
  static constexpr std::uint16_t kStoredMessage = 4;
  static constexpr std::uint16_t kMessageFile = 9;

  std::uint16_t kind = 0;
  std::array<std::uint8_t, 256> area{};
};

// When the object takes `id` as one of its entries it is positioned on it
// and `id` is answered; otherwise 0.
std::uint32_t PositionOnId(EngineObject* object, std::uint32_t id);
// As PositionOnId, for a list whose ids are valid beyond it (a message
// list: every link of the mailbox file is a valid id): `id` must be met
// walking the list from its first entry.
std::uint32_t PositionOnMember(EngineObject* list, std::uint32_t id);

// Folder id 0 is the inbox, any other the folder of that record id (1 when
// it is not a folder); its message list is opened (8 when it cannot be)
// and, for a message id other than 0, positioned on that message (5 when it
// is not one of that list). `out` is filled only with status 0.
VimStatus OpenMessageByReference(Session* session, std::uint32_t folder_id, std::uint32_t message_id,
                                 MessageByReference* out);

// The message a source names, or nothing (no container, no message) for a
// source of another kind or one that cannot be opened.
MessageByReference OpenMessageFromRecord(Session* session, const MessageSource& source);

// The record id of the folder titled exactly `title` (in the application's
// character set; ASCII case does not count): 5 when there is none,
// or with `create` a new folder of that title (1 when it cannot be made);
// 1 when the id cannot be read.
VimStatus FolderIdByName(Session* session, const char* title, std::uint32_t* id, bool create);

// True when the engine's API level is one the layer speaks (100 to 199).
bool IsEngineReady();
// Where IsEngineReady reads the level: GetApiLevel unless a test puts
// another source in (null puts GetApiLevel back); answers the one before.
using ApiLevelSource = int (*)();
ApiLevelSource SetApiLevelSource(ApiLevelSource source);

}  // namespace po::vim
