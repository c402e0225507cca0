/*
 * Keeps the layer's two flags, and a handle table and session list that are built on first use and
 * then shared by every caller.
 */
#include "vim/library_state.h"

#include "vim/charset.h"
#include "vim/message_resources.h"

namespace po::vim {
namespace {

bool initialised = false;
bool texts_loaded = false;

}  // namespace

bool LibraryInitialised() { return initialised; }
void MarkLibraryInitialised() { initialised = true; }
bool StatusTextsLoaded() { return texts_loaded; }
void SetStatusTextsLoaded(bool loaded) { texts_loaded = loaded; }

HandleTable& Handles() {
  static HandleTable* const table = new HandleTable;
  return *table;
}

OpenSessionList& OpenSessions() {
  static OpenSessionList* const list = new OpenSessionList;
  return *list;
}

void ResetLibraryState() {
  // Both containers are emptied in place, so references obtained earlier from Handles() and
  // OpenSessions() still name the same objects.
  Handles().DiscardAll();
  OpenSessions().Clear();
  FreeMessageResources();
  initialised = false;
  texts_loaded = false;
  SetMachineCharset(0);
  SetCurrentCharset(kCharset437);
}

}  // namespace po::vim
