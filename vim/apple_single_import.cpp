/*
 * Passes a draft's session and item list on to the overload that takes an engine object, asking
 * for the items only when the draft has a message.
 */
#include "vim/apple_single_import.h"

#include "vim/applesingle/apple_single_import.h"
#include "vim/draft_message.h"

namespace po::vim {

VimStatus ImportAppleSingleFile(const char* title, const char* path, DraftMessage& draft) {
  EngineObject* items = draft.message() != nullptr ? draft.Items() : nullptr;
  if (items == nullptr) return MakeVimStatus(status::kOutOfMemory);
  return ImportAppleSingleFile(draft.session(), title, path, items);
}

}  // namespace po::vim
