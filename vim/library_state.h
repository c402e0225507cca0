#pragma once
// The VIM layer's state of the whole program: whether the library was
// initialised and its status texts loaded, the objects behind its handles
// and the list of open sessions. All of it starts empty. The objects are
// never destroyed at program exit: a session left open (or one a fatal
// engine error made unusable) goes with the process, as its files do.

#include "vim/handle_table.h"
#include "vim/open_sessions.h"

namespace po::vim {

// Set by the first initialisation and never cleared.
bool LibraryInitialised();
void MarkLibraryInitialised();
// Set while the message resource file is loaded.
bool StatusTextsLoaded();
void SetStatusTextsLoaded(bool loaded);

HandleTable& Handles();
OpenSessionList& OpenSessions();

// Puts the layer back as at program start, for tests: every object is
// destroyed without its close work (engine sessions are deleted without a
// log-out), no session is open, both flags are clear, the status texts are
// released, the machine's character set is 0 and the current one 17.
void ResetLibraryState();

}  // namespace po::vim
