#pragma once
// The header items of a stored message as the VIM layer hands them to the
// application, for container enumerations and for opened messages, and the
// name items that recipients share with them. Every value is written into
// its element only when it fits: too small an element answers 6 (a date
// record 5) and leaves the element as it was.

#include <cstdint>
#include <string>

#include "engine/flat/flat_api.h"
#include "vim/vim.h"
#include "vim/vim_status.h"

namespace po::vim {

struct HeaderSource {
  Session* session = nullptr;
  // The message list (or attached-message list, or message file) standing
  // on the message.
  EngineObject* message = nullptr;
  // True for a container enumeration, false for an opened message; some
  // items exist for one of them only (12 for the other).
  bool enumeration = false;
  // Enumerations: the message's reference.
  std::uint32_t message_id = 0;
  std::uint32_t folder_id = 0;
  // Opened messages: the number of attached messages.
  std::uint16_t attached_count = 0;
};

// Fills element `index` of each descriptor.
VimStatus FillHeaderItems(const HeaderSource& source, std::uint16_t count, const VimAttrDesc* descriptors,
                          std::uint32_t index);

// "VIM_RTRC" for a return receipt, "VIM_NDLR" for a non-delivery report,
// else "VIM_MAIL" (also for anything but a message list).
const char* MessageTypeText(Session* session, EngineObject* message);

// The name items of the current entry of `entry` (a message or an address
// list): 53 its name, 75 its name record, 261 its directory address.
// `address_kind` is the entry's address kind (a field code). Other items
// answer 12.
VimStatus WriteNameItem(std::uint32_t item, void* element, std::uint32_t size, EngineObject* entry,
                        std::uint32_t address_kind, Session* session);
// A text attribute of the current entry, translated; empty when it
// cannot be read. At most `limit` - 1 characters.
std::string ReadText(EngineObject* object, AttributeCode code, std::size_t limit = 1024);
// A 16-bit or 32-bit attribute of the current entry; 0 when it cannot be
// read.
std::uint16_t ReadWord(EngineObject* object, AttributeCode code);
std::uint32_t ReadLong(EngineObject* object, AttributeCode code);

}  // namespace po::vim
