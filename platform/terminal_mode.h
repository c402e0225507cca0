#pragma once
// Raw mode of the terminal that the keys come from. The terminal's own
// settings are put back whenever the program stops reading keys: on
// request, at exit, on a signal that ends the program (the signal's earlier
// handling then goes on as before) and while the program is stopped with
// Ctrl-Z. One terminal at a time.
//
// Raw here means: no line editing, no echo, no flow control, carriage
// return not turned into line feed. Signals from the keyboard (Ctrl-C) stay
// on, and so does output processing, so the program's text keeps its line
// ends.

namespace po {

// Puts the terminal on `in_fd` into raw mode (saving its settings first);
// `screen_fd` (or -1) is where the normal cursor shape is restored. False
// when `in_fd` is not a terminal.
bool EnterRawMode(int in_fd, int screen_fd);
// Restores the saved settings, and the normal cursor shape when it was
// changed. Safe to call at any time, from a signal handler too.
void LeaveRawMode();
bool InRawMode();
// Notes that the cursor shape was changed, so that leaving puts the
// terminal's own shape back.
void NoteCursorShapeChanged();
// Puts the terminal's own cursor shape back, staying in raw mode.
void RestoreCursorShape();
// True once after the program was stopped (Ctrl-Z) and continued while it
// had the terminal in raw mode: the screen may have changed meanwhile.
bool TakeResumed();
// A descriptor that turns readable when the program was continued (poll it
// beside the keys, so that a wait for a key cannot miss the moment), or -1.
int ResumedSignal();

}  // namespace po
