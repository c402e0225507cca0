#include "console/edit_line.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace po {
namespace {

constexpr char kFieldMarker = 0x11;
constexpr char kMaskCell = static_cast<char>(0xDB);
constexpr int kTabStep = 5;
constexpr std::uint8_t kLightGreyOnBlack = 7;

enum class Action {
  kIgnore,
  kAccept,
  kCancel,
  kHome,
  kEnd,
  kLeft,
  kRight,
  kInsert,
  kDelete,
  kBackspace,
  kBackspaceToStart,
  kType,
  kDrawAgain,
};

// One key after translation: an action, how often it runs, and the
// character for kType.
struct Step {
  Action action = Action::kIgnore;
  int times = 1;
  char ch = 0;
};

class FieldEditor {
 public:
  FieldEditor(Console& console, char* buffer, int visible_width, int max_length, bool masked,
              std::string_view prompt)
      : console_(console),
        buffer_(buffer),
        width_(std::max(visible_width, 0)),
        half_(width_ / 2),
        max_(std::clamp(max_length, 0, kMaxFieldLength)),
        masked_(masked),
        prompt_(prompt) {}

  std::int16_t Run() {
    CutBuffer();
    if (!console_.Interactive()) return TakeInputLine();
    Start();
    for (;;) {
      Step step = Translate(console_.ReadKey());
      if (step.action == Action::kAccept) return Accept();
      if (step.action == Action::kCancel) return Cancel();
      bool moved = false;
      for (int k = 0; k < step.times; ++k) moved = Act(step) || moved;
      if (moved) PlaceCursor();
    }
  }

 private:
  int Index() const { return window_ + cursor_; }

  void CutBuffer() {
    buffer_[max_] = 0;
    length_ = static_cast<int>(std::strlen(buffer_));
    std::memcpy(text_.data(), buffer_, static_cast<std::size_t>(length_));
    text_[static_cast<std::size_t>(length_)] = 0;
  }

  // Line mode: the next input line is the whole answer; nothing of a longer
  // one is taken.
  std::int16_t TakeInputLine() {
    std::string line;
    if (!console_.ReadLine(&line)) return kEditEscaped;
    line = line.substr(0, line.find('\0'));
    if (line.size() > static_cast<std::size_t>(max_)) return kEditTooLong;
    std::memcpy(text_.data(), line.data(), line.size());
    length_ = static_cast<int>(line.size());
    return Finish();
  }

  void Start() {
    field_ = console_.GetCursorPos();
    DrawMarker();
    console_.SetCursorPos(field_.row, field_.column);
    insert_ = false;
    console_.SetInsertCursor(false);
  }

  void DrawMarker() {
    console_.SetCursorPos(field_.row, field_.column + width_);
    console_.Write(std::string(1, kFieldMarker));
  }

  // After the program was stopped and continued, the shell has written its
  // lines: the prompt and the field again where the cursor stands now, on
  // a row of their own.
  void DrawAgain() {
    if (console_.GetCursorPos().column != 0) PutConsoleChar(console_, 10);
    console_.Write(prompt_);
    field_ = console_.GetCursorPos();
    DrawMarker();
    if (masked_) {
      console_.SetCursorPos(field_.row, field_.column);
      console_.Write(std::string(static_cast<std::size_t>(cursor_), kMaskCell));
    } else {
      Redraw();
    }
    console_.SetInsertCursor(insert_);
  }

  Step Translate(Key key) {
    if (!key.extended) {
      // What the BIOS gives for Ctrl+Backspace: 127 with Ctrl held. A 127
      // without Ctrl is an ordinary character.
      if (key.code == keys::kCtrlBackspace && (console_.GetShiftFlags() & kShiftCtrl))
        return {Action::kBackspaceToStart};
      switch (key.code) {
        case keys::kEnter: return {Action::kAccept};
        case keys::kEscape: return {Action::kCancel};
        case keys::kTab: return Cursor({Action::kRight, kTabStep});
        case keys::kBackspace: return {Action::kBackspace};
        default: return {Action::kType, 1, static_cast<char>(key.code)};
      }
    }
    switch (key.code) {
      case keys::kScanF10: return {Action::kAccept};
      case keys::kScanShiftTab: return Cursor({Action::kLeft, kTabStep});
      case keys::kScanF3: return Cursor({Index() != 0 ? Action::kHome : Action::kEnd});
      case keys::kScanAltF4: return Cursor({Action::kDelete, length_ - Index()});
      case keys::kScanHome: return Cursor({Action::kHome});
      case keys::kScanEnd: return Cursor({Action::kEnd});
      case keys::kScanLeft: return Cursor({Action::kLeft});
      case keys::kScanRight: return Cursor({Action::kRight});
      case keys::kScanInsert: return Cursor({Action::kInsert});
      case keys::kScanDelete: return Cursor({Action::kDelete});
      case keys::kScanResumed: return {Action::kDrawAgain};
      default: return {};
    }
  }

  // The cursor and editing keys do nothing in a masked field.
  Step Cursor(Step step) const { return masked_ ? Step{} : step; }

  // Carries out one step; true when the cursor is to be put back at its
  // place in the field afterwards.
  bool Act(const Step& step) {
    switch (step.action) {
      case Action::kHome: Home(); return true;
      case Action::kEnd: End(); return true;
      case Action::kLeft: Left(); return true;
      case Action::kRight: Right(); return true;
      case Action::kInsert:
        insert_ = !insert_;
        console_.SetInsertCursor(insert_);
        return true;
      case Action::kDelete: Delete(); return true;
      case Action::kBackspace: return Backspace();
      case Action::kBackspaceToStart: {
        bool moved = false;
        for (int guard = 0; Index() > 0 && guard <= kMaxFieldLength; ++guard) moved = Backspace() || moved;
        return moved;
      }
      case Action::kType: return Type(step.ch);
      case Action::kDrawAgain: DrawAgain(); return true;
      default: return false;
    }
  }

  void Home() {
    cursor_ = 0;
    window_ = 0;
    end_mark_ = length_;
    Redraw();
  }

  void End() {
    cursor_ = std::min(width_, length_);
    window_ = std::max(0, length_ - cursor_);
    end_mark_ = length_;
    Redraw();
  }

  void Left() {
    if (cursor_ > 0) {
      --cursor_;
    } else if (window_ > 0) {
      --window_;
      --end_mark_;
      Redraw();
    }
  }

  void Right() {
    if (cursor_ < length_ - window_ && cursor_ < width_) {
      ++cursor_;
    } else if (window_ + width_ < length_ && cursor_ >= width_) {
      ++window_;
      if (end_mark_ < length_) ++end_mark_;
      Redraw();
    }
  }

  void Delete() {
    if (Index() >= length_) return;
    RemoveAt(Index());
    // Pulls the window back as the end of the text comes nearer.
    if (end_mark_ > length_) {
      if (end_mark_ > 0) --end_mark_;
      if (window_ == end_mark_ && window_ > 0) --window_;
    }
    ResetIfEmpty();
    Redraw();
  }

  // Masked, the text changes the same way but only the last cell is blanked,
  // and the cursor stays there.
  bool Backspace() {
    if (Index() <= 0) return false;
    RemoveAt(Index() - 1);
    if (window_ > 0 && cursor_ <= half_) {
      --window_;
    } else {
      --cursor_;
    }
    if (end_mark_ > length_) {
      if (cursor_ == 0 && window_ > 0) --window_;
      if (end_mark_ > 0) --end_mark_;
    }
    ResetIfEmpty();
    if (masked_) {
      RuboutMaskCell();
      return false;
    }
    Redraw();
    return true;
  }

  bool Type(char ch) {
    int index = std::min(Index(), length_);
    if (index >= max_ || (insert_ && length_ >= max_)) {
      PutConsoleChar(console_, 7);
      return false;
    }
    auto at = static_cast<std::size_t>(index);
    if (insert_) {
      std::memmove(&text_[at + 1], &text_[at], static_cast<std::size_t>(length_ - index));
      text_[at] = ch;
      ++length_;
      ++end_mark_;
    } else {
      text_[at] = ch;
      if (index == length_) {
        ++length_;
        ++end_mark_;
      }
    }
    text_[static_cast<std::size_t>(length_)] = 0;
    const bool cell_in_field = cursor_ < width_;
    if (cell_in_field) {
      ++cursor_;
    } else {
      ++window_;
    }
    if (masked_) {
      // Past the visible width the cells stay full; the marker stays.
      if (cell_in_field) console_.Write(std::string(1, kMaskCell));
    } else {
      Redraw();
    }
    return true;
  }

  void RemoveAt(int index) {
    auto at = static_cast<std::size_t>(index);
    std::memmove(&text_[at], &text_[at + 1], static_cast<std::size_t>(length_ - index));
    --length_;
  }

  void ResetIfEmpty() {
    if (length_ == 0) cursor_ = end_mark_ = window_ = 0;
  }

  void RuboutMaskCell() {
    CursorPos pos = console_.GetCursorPos();
    if (pos.column > 0) --pos.column;
    console_.SetCursorPos(pos.row, pos.column);
    console_.Write(" ");
    console_.SetCursorPos(pos.row, pos.column);
  }

  // The text from the window start, clipped to the visible width so that
  // the marker and whatever follows the field stay as they are, and blanks
  // in the rest of the field, where a removal may have left a character.
  void Redraw() {
    console_.SetCursorPos(field_.row, field_.column);
    const int shown = std::clamp(length_ - window_, 0, width_);
    std::string cells(static_cast<std::size_t>(width_), ' ');
    if (shown > 0) cells.replace(0, static_cast<std::size_t>(shown), &text_[static_cast<std::size_t>(window_)],
                                 static_cast<std::size_t>(shown));
    console_.Write(cells);
  }

  void PlaceCursor() { console_.SetCursorPos(field_.row, field_.column + cursor_); }

  std::int16_t Accept() {
    text_[static_cast<std::size_t>(length_)] = 0;
    PutConsoleChar(console_, 10);
    std::int16_t result = Finish();
    LeaveField();
    return result;
  }

  std::int16_t Cancel() {
    LeaveField();
    return kEditEscaped;
  }

  void LeaveField() {
    console_.SetInsertCursor(false);
    console_.ReleaseKeyboard();
  }

  // Drops trailing blanks and hands the text over.
  std::int16_t Finish() {
    while (length_ > 0 && text_[static_cast<std::size_t>(length_ - 1)] == ' ') --length_;
    text_[static_cast<std::size_t>(length_)] = 0;
    std::memcpy(buffer_, text_.data(), static_cast<std::size_t>(length_) + 1);
    return static_cast<std::int16_t>(length_ == 0 ? 0 : length_ + 1);
  }

  Console& console_;
  char* buffer_;
  CursorPos field_;
  int width_;
  int half_;
  int max_;
  bool masked_;
  std::array<char, kMaxFieldLength + 1> text_{};
  int length_ = 0;
  int window_ = 0;
  int cursor_ = 0;
  int end_mark_ = 0;
  bool insert_ = false;
  std::string_view prompt_;
};

}  // namespace

void PutConsoleChar(Console& console, char ch) {
  if (ch == 7) {
    console.Bell();
  } else if (ch == 10) {
    CursorPos pos = console.GetCursorPos();
    int last_row = console.ScreenRows() - 2;
    if (pos.row < last_row) {
      console.SetCursorPos(pos.row + 1, 0);
    } else {
      console.ScrollWindow(ScreenRect{0, 0, pos.row, 79}, 1, ScrollDirection::kUp, kLightGreyOnBlack);
      console.SetCursorPos(pos.row, 0);
    }
  }
}

std::int16_t EditLine(Console& console, char* buffer, int visible_width, int max_length, bool masked,
                      std::string_view prompt) {
  return FieldEditor(console, buffer, visible_width, max_length, masked, prompt).Run();
}

std::int16_t EditLine(char* buffer, int visible_width, int max_length, bool masked, std::string_view prompt) {
  return EditLine(*CurrentConsole(), buffer, visible_width, max_length, masked, prompt);
}

}  // namespace po
