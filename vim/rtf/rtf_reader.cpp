/*
 * Turns the token stream of a rich-text document into lines with attribute runs. ReadRtfHeader()
 * must come first: it resets the state and leaves its position at the first token of the body.
 * Each ReadRtfLine() then gives either a pending empty line or one built by a LineReader. All that
 * lasts between lines (position, group stack, colours, spacing) is in RtfReaderState, so a long
 * line is cut by putting back a copy of that state taken at the last break point.
 */
#include "vim/rtf/rtf_reader.h"

#include "vim/rtf/rtf_tokens.h"

namespace po::vim {
namespace {

constexpr std::uint16_t kBold = 0x100;
constexpr std::uint16_t kItalic = 0x200;
constexpr std::uint16_t kUnderline = 0x400;
// The styles lie above the low byte, so they are remembered in the state but never written to a
// run.
constexpr std::uint16_t kStyles = kBold | kItalic | kUnderline;

// A line beyond this many characters is cut at its last break point.
constexpr std::size_t kCutBeyond = 65;
// Tabs pad only lines of at most this many characters.
constexpr std::size_t kLongestTabbedLine = 70;
constexpr std::size_t kTabStop = 8;

std::uint16_t Foreground(std::uint16_t a) { return a & 0x0F; }
std::uint16_t Background(std::uint16_t a) { return (a >> 4) & 0x07; }

// A foreground equal to the background becomes white.
std::uint16_t Legible(std::uint16_t a) { return Foreground(a) == Background(a) ? (a & ~0x0F) | 0x0F : a; }

std::uint16_t WithBackground(std::uint16_t a, std::uint16_t background) {
  return Legible(static_cast<std::uint16_t>((a & ~0x70) | ((background & 7) << 4)));
}
std::uint16_t WithForeground(std::uint16_t a, std::uint16_t foreground) {
  return Legible(static_cast<std::uint16_t>((a & ~0x0F) | (foreground & 0x0F)));
}

// Bold 1, italic 2, underline 4 choose the background.
std::uint16_t StyleBackground(std::uint16_t a) {
  // Indexed by the style bits moved down by 8. Bold alone turns 0x70 into 0x110, background 1; all
  // three styles give background 0, where a foreground of 0 is then made white, 0x70F.
  static constexpr std::uint8_t kBackgrounds[8] = {7, 1, 2, 3, 4, 5, 6, 0};
  return WithBackground(a, kBackgrounds[(a & kStyles) >> 8]);
}

// Paragraph space in twips as lines.
std::int16_t Lines(std::int16_t twips) { return static_cast<std::int16_t>((twips + 120) / 240); }

bool IsColourWord(RtfWord w) { return w == RtfWord::kCb || w == RtfWord::kCf; }

// One line being read. At each break point it remembers where it stood,
// so that a line cut back there reads on from that point with its runs,
// its attribute and the group stack as they were then.
class LineReader {
 public:
  // The three bytes held back are for CR, LF and the zero, so a buffer of 80 takes 77 characters.
  // ReadRtfLine() has already refused sizes that would make this zero or negative.
  LineReader(RtfInput& input, RtfReaderState& state, char* text, std::size_t text_size, std::uint8_t* runs)
      : tokens_(input, state), state_(state), text_(text), limit_(text_size - 3), runs_(runs) {
    now_.attribute = state.stack[state.depth - 1];
  }

  // False when the document ended before any text of a line.
  bool Read(std::uint16_t* runs_length);

 private:
  // A position within the output of the line. Going back to an earlier Point drops the later text
  // and runs, which are then written over.
  struct Point {
    std::size_t length = 0;
    std::size_t runs_length = 0;
    std::size_t run_start = 0;
    std::uint16_t attribute = 0;
  };

  // Acts on one token; false when it ends the line.
  bool Take(const RtfToken& token);
  bool TakeWord(const RtfToken& token);
  // Stores a character; false when the line is now full.
  bool Store(std::uint8_t c, bool breaks);
  bool PadTab();
  void MarkBreak();
  void SetAttribute(std::uint16_t attribute);
  void CloseRun(std::uint16_t attribute);

  RtfTokenizer tokens_;
  RtfReaderState& state_;
  char* text_;
  std::size_t limit_;
  std::uint8_t* runs_;
  Point now_;
  bool has_break_ = false;
  Point break_;
  // Holds the document position and the group stack of the break, which have to go back together
  // with the Point.
  RtfReaderState break_state_;
};

bool LineReader::Read(std::uint16_t* runs_length) {
  while (now_.length < limit_) {
    const RtfToken token = tokens_.Next();
    if (token.kind == RtfTokenKind::kEnd) {
      // What follows the last line end (the closing braces) is no line.
      if (now_.length == 0) return false;
      break;
    }
    if (!Take(token)) break;
  }
  // The next LineReader starts from the top of the stack, so the attribute in force has to be
  // stored there.
  state_.stack[state_.depth - 1] = now_.attribute;
  // An empty line gets no run, since a length of 0 would read as the end of the runs.
  if (now_.length > now_.run_start) CloseRun(now_.attribute);
  runs_[now_.runs_length++] = 0;
  *runs_length = static_cast<std::uint16_t>(now_.runs_length);
  text_[now_.length] = '\r';
  text_[now_.length + 1] = '\n';
  text_[now_.length + 2] = '\0';
  return true;
}

bool LineReader::Take(const RtfToken& token) {
  switch (token.kind) {
    case RtfTokenKind::kOpen:
      // Saved before the push, so that the closing brace brings back the attribute the outer group
      // had here.
      state_.stack[state_.depth - 1] = now_.attribute;
      // With the stack full, a deeper group is not pushed, which keeps the write inside the array.
      if (state_.depth < kRtfStackDepth) state_.stack[state_.depth++] = now_.attribute;
      return true;
    case RtfTokenKind::kClose:
      // The first entry is the document's own and is never removed.
      if (state_.depth > 1) {
        --state_.depth;
        SetAttribute(state_.stack[state_.depth - 1]);
      }
      return true;
    // A blank or a raw tab allows a break after it; a character given in hexadecimal does not,
    // even if it is a blank.
    case RtfTokenKind::kText: return Store(token.character, token.character == ' ' || token.character == '\t');
    // A zero would end the line's text before its runs do.
    case RtfTokenKind::kHex: return token.character == 0 || Store(token.character, false);
    case RtfTokenKind::kWord: return TakeWord(token);
    case RtfTokenKind::kEnd: return false;
  }
  return false;
}

bool LineReader::TakeWord(const RtfToken& token) {
  const std::uint16_t a = now_.attribute;
  const bool on = token.value != 0;
  switch (token.word) {
    case RtfWord::kLineFeed: return false;
    case RtfWord::kCarriageReturn: return true;
    case RtfWord::kTab: return PadTab();
    case RtfWord::kB: SetAttribute(StyleBackground(on ? a | kBold : a & ~kBold)); return true;
    case RtfWord::kI: SetAttribute(StyleBackground(on ? a | kItalic : a & ~kItalic)); return true;
    case RtfWord::kUl:
    case RtfWord::kUld:
    case RtfWord::kUlw: SetAttribute(StyleBackground(on ? a | kUnderline : a & ~kUnderline)); return true;
    case RtfWord::kUlnone: SetAttribute(StyleBackground(a & ~kUnderline)); return true;
    case RtfWord::kPlain: SetAttribute(StyleBackground(a)); return true;
    case RtfWord::kCb:
    case RtfWord::kCf: {
      // An index outside the 16 entries uses 0x70, whose low four bits are clear, so it gives
      // colour 0 for background and foreground alike.
      const std::uint16_t colour =
          token.value >= 0 && token.value < 16 ? state_.colours[static_cast<std::size_t>(token.value)] : 0x70;
      SetAttribute(token.word == RtfWord::kCb ? WithBackground(a, colour & 7) : WithForeground(a, colour & 0x0F));
      return true;
    }
    case RtfWord::kPar:
    case RtfWord::kSect:
      // The empty lines are handed out by the next calls of ReadRtfLine(), before any more of the
      // document is read.
      if (state_.space_after > 0) state_.pending_empty_lines = state_.space_after;
      return false;
    case RtfWord::kLine: return false;
    case RtfWord::kSb:
      state_.space_before = Lines(token.value);
      if (state_.space_before > 0) {
        // Ending the current line supplies the first of the lines. At the start of a line,
        // "\sb480" is (480 + 120) / 240 = 2: one empty line now and one pending.
        state_.pending_empty_lines = static_cast<std::int16_t>(state_.space_before - 1);
        return false;
      }
      return true;
    case RtfWord::kSa: state_.space_after = Lines(token.value); return true;
    case RtfWord::kPard:
      state_.space_before = 0;
      state_.space_after = 0;
      return true;
    case RtfWord::kAnsi:
    case RtfWord::kMac:
    case RtfWord::kPc:
    case RtfWord::kPca:
      // Counts from the order of the enum, kAnsi to kPca, so kMac gives 2.
      state_.charset = static_cast<std::uint16_t>(static_cast<int>(token.word) - static_cast<int>(RtfWord::kAnsi) + 1);
      return true;
    default:
      // LF, CR and tab have their own cases above, so the 0 that SpecialCharacter() gives for them
      // is never stored. No break is marked, which keeps the blank from "\~" unbreakable.
      if (IsSpecialCharacter(token.word)) return Store(static_cast<std::uint8_t>(SpecialCharacter(token.word)), false);
      return true;
  }
}

bool LineReader::Store(std::uint8_t c, bool breaks) {
  text_[now_.length++] = static_cast<char>(c);
  // Marked before the length test, so a blank that is itself the 66th character stays on this
  // line.
  if (breaks) MarkBreak();
  if (now_.length <= kCutBeyond) return true;
  if (has_break_) {
    // With a blank as character 60 and a longer word after it, the 66th character sends the line
    // back to 60, and the next line reads the whole word again. Without a break point all 66
    // characters stay.
    now_ = break_;
    state_ = break_state_;
  }
  return false;
}

bool LineReader::PadTab() {
  if (now_.length > kLongestTabbedLine) return true;
  // Always moves at least one column: length 3 pads to 8, and length 8 to 16. From 64 the padding
  // reaches 72, which is past the cut length, so the line ends there without going back.
  std::size_t stop = (now_.length / kTabStop + 1) * kTabStop;
  if (stop > limit_) stop = limit_;
  while (now_.length < stop) text_[now_.length++] = ' ';
  MarkBreak();
  return now_.length <= kCutBeyond;
}

void LineReader::MarkBreak() {
  has_break_ = true;
  break_ = now_;
  // The blank or tab has already been consumed, so the copied position is that of the token after
  // it.
  break_state_ = state_;
  // The stack's top follows the attribute as it was at the break.
  break_state_.stack[break_state_.depth - 1] = now_.attribute;
}

void LineReader::SetAttribute(std::uint16_t attribute) {
  // A run is closed only if its stored byte changes and it has text. An empty run would write a
  // length of 0, which ends the list too early.
  if ((attribute & 0xFF) != (now_.attribute & 0xFF) && now_.length > now_.run_start &&
      now_.length < kCutBeyond) {
    CloseRun(now_.attribute);
  }
  now_.attribute = attribute;
}

void LineReader::CloseRun(std::uint16_t attribute) {
  runs_[now_.runs_length++] = static_cast<std::uint8_t>(now_.length - now_.run_start);
  runs_[now_.runs_length++] = static_cast<std::uint8_t>(attribute & 0xFF);
  now_.run_start = now_.length;
}

}  // namespace

bool ReadRtfHeader(RtfInput& input, RtfReaderState& state) {
  state = RtfReaderState{};
  RtfTokenizer tokens(input, state);
  if (tokens.NextRaw().kind != RtfTokenKind::kOpen) return false;
  const RtfToken rtf = tokens.NextRaw();
  if (rtf.kind != RtfTokenKind::kWord || rtf.word != RtfWord::kRtf || !rtf.has_number || rtf.value != 1) {
    return false;
  }
  state.version = rtf.value;
  for (;;) {
    const RtfToken token = tokens.Next();
    switch (token.kind) {
      case RtfTokenKind::kEnd: return true;
      case RtfTokenKind::kText:
      // The position goes back to the start of the token, so that the first ReadRtfLine() reads it
      // again as text.
      case RtfTokenKind::kHex: state.position = token.start; return true;
      case RtfTokenKind::kOpen:
      case RtfTokenKind::kClose: continue;
      case RtfTokenKind::kWord: break;
    }
    if (IsSpecialCharacter(token.word) || IsColourWord(token.word)) {
      state.position = token.start;
      return true;
    }
    if (token.word == RtfWord::kSb) state.space_before = Lines(token.value);
    if (token.word == RtfWord::kSa) state.space_after = Lines(token.value);
    if (token.word >= RtfWord::kAnsi && token.word <= RtfWord::kPca) {
      state.charset = static_cast<std::uint16_t>(static_cast<int>(token.word) - static_cast<int>(RtfWord::kAnsi) + 1);
    }
  }
}

bool ReadRtfLine(RtfInput& input, char* text, std::size_t text_size, std::uint8_t* runs,
                 std::uint16_t* runs_length, RtfReaderState& state) {
  // The depth is tested because the top of the stack is read at depth - 1.
  if (text_size < 4 || state.depth < 1 || state.depth > kRtfStackDepth) return false;
  if (state.pending_empty_lines > 0) {
    --state.pending_empty_lines;
    text[0] = '\r';
    text[1] = '\n';
    text[2] = '\0';
    runs[0] = 0;
    *runs_length = 1;
    return true;
  }
  LineReader line(input, state, text, text_size, runs);
  return line.Read(runs_length);
}

}  // namespace po::vim
