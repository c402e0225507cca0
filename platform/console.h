#pragma once
// The console: the keyboard and the text screen as the BIOS offered them.
// Programs and the field editor see BIOS key codes and a screen of rows and
// columns; the POSIX forms behind this interface turn that into a terminal
// in raw mode with ANSI sequences, or into plain line reading when standard
// input is not a terminal.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace po {

// A key as the BIOS keyboard service gives it: the character code, or, for a
// key without one (arrows, function keys, Alt combinations), the scan code
// with `extended` set.
struct Key {
  std::uint8_t code = 0;
  bool extended = false;

  friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key CharKey(std::uint8_t code) { return Key{code, false}; }
constexpr Key ScanKey(std::uint8_t scan) { return Key{scan, true}; }

// Character codes and scan codes the programs act on.
namespace keys {
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kCtrlBackspace = 127;  // with Ctrl held
inline constexpr std::uint8_t kScanShiftTab = 15;
inline constexpr std::uint8_t kScanF1 = 59;
inline constexpr std::uint8_t kScanF3 = 61;
inline constexpr std::uint8_t kScanF10 = 68;
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPageUp = 73;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPageDown = 81;
inline constexpr std::uint8_t kScanInsert = 82;
inline constexpr std::uint8_t kScanDelete = 83;
inline constexpr std::uint8_t kScanAltF4 = 0x6B;
// An extended key the terminal sent that has no BIOS counterpart the
// programs use (an Alt combination, say); every caller ignores it.
inline constexpr std::uint8_t kScanOther = 0;
// No BIOS key: the program was stopped (Ctrl-Z) and continued, and the
// screen may have changed meanwhile; a field draws itself again at the
// cursor. Callers that do not draw ignore it.
inline constexpr std::uint8_t kScanResumed = 0xFF;
}  // namespace keys

// Bit of the shift state byte that says Ctrl is held.
inline constexpr std::uint8_t kShiftCtrl = 0x04;

struct CursorPos {
  int row = 0;
  int column = 0;

  friend bool operator==(const CursorPos&, const CursorPos&) = default;
};

// A rectangle of the screen, rows and columns inclusive.
struct ScreenRect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

enum class ScrollDirection { kUp, kDown };

class Console {
 public:
  virtual ~Console() = default;

  // True when keys come one at a time from a terminal. False in line mode
  // (standard input is a pipe or a file): a field then reads a whole line
  // with ReadLine and nothing is echoed.
  virtual bool Interactive() = 0;

  // Waits for a key. At the end of the input (the terminal hung up, or the
  // input of line mode ended) it answers Escape.
  virtual Key ReadKey() = 0;
  // True when a key has been typed and not yet read, so that ReadKey would
  // answer at once; takes nothing. Line mode has no keys to wait: false.
  virtual bool KeyWaiting() { return false; }
  // The shift state that came with the last key read (kShiftCtrl).
  virtual std::uint8_t GetShiftFlags() = 0;
  // The next line of input in code page bytes, without its line end, with
  // no echo; what a field reads in line mode. False at the end of the input
  // before any byte of a line (on a terminal also when Escape is pressed).
  virtual bool ReadLine(std::string* line) = 0;
  // Hands the keyboard back to the system until the next key is read: a
  // terminal leaves raw mode and gets its normal cursor back.
  virtual void ReleaseKeyboard() = 0;
  // While held, a terminal stays in raw mode (no echo) between fields too,
  // so keys typed ahead of a prompt are never shown as typed; ReleaseKeyboard
  // then only gives the cursor its normal shape back. A program in the
  // background of its terminal does not take it.
  virtual void HoldKeyboard(bool hold) { (void)hold; }

  virtual CursorPos GetCursorPos() = 0;
  virtual void SetCursorPos(int row, int column) = 0;
  // The insert shape (a tall block) or the normal overwrite shape.
  virtual void SetInsertCursor(bool insert) = 0;
  // Scrolls the rectangle by `lines`, filling the rows that come free with
  // blanks of `attribute`; 0 lines, or as many as the rectangle has rows,
  // clears it.
  virtual void ScrollWindow(const ScreenRect& rect, int lines, ScrollDirection direction,
                            std::uint8_t attribute) = 0;
  virtual void Bell() = 0;
  // Writes code page bytes at the cursor, which moves past them.
  virtual void Write(std::string_view dos_text) = 0;
  // Rows of the screen (25 on the BIOS text screen).
  virtual int ScreenRows() = 0;
  // True when fields are drawn on the terminal that the prompts go to
  // (standard error). False in line mode and when standard error is not a
  // terminal: the caller then ends a prompt's line once it is answered.
  virtual bool FieldsOnScreen() { return Interactive(); }
  // True when the program's standard output is this console's screen, so
  // that cursor moves place the program's text. When it is not, callers
  // end a row with a line end instead of rewriting it in place.
  virtual bool OutputIsScreen() = 0;
};

// The process console: a terminal console when standard input is a
// terminal, otherwise a line-mode console on standard input. Made at the
// first call.
Console* CurrentConsole();
// Installs another console (null goes back to the process console) and
// returns the one installed before (null for the process console).
Console* SetCurrentConsole(Console* console);
// Builds a console for the standard streams as they are now.
std::unique_ptr<Console> MakeStandardConsole();

// Holds the keyboard of the current console from construction to End or
// destruction.
class KeyboardHold {
 public:
  KeyboardHold() { CurrentConsole()->HoldKeyboard(true); }
  ~KeyboardHold() { End(); }
  KeyboardHold(const KeyboardHold&) = delete;
  KeyboardHold& operator=(const KeyboardHold&) = delete;

  void End() {
    if (held_) CurrentConsole()->HoldKeyboard(false);
    held_ = false;
  }

 private:
  bool held_ = true;
};

// Puts the previous console back when it goes out of scope.
class ScopedConsole {
 public:
  explicit ScopedConsole(Console* console) : previous_(SetCurrentConsole(console)) {}
  ~ScopedConsole() { SetCurrentConsole(previous_); }
  ScopedConsole(const ScopedConsole&) = delete;
  ScopedConsole& operator=(const ScopedConsole&) = delete;

 private:
  Console* previous_;
};

}  // namespace po
