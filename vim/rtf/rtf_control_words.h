#pragma once
// The control words and symbols the rich-text reader understands; every
// other word is skipped.

#include <string_view>

namespace po::vim {

enum class RtfWord {
  kUnknown,
  // Special characters.
  kLineFeed,        // a backslash before LF: ends the line
  kCarriageReturn,  // a backslash before CR: ignored
  kBackslash,
  kUnderscore,
  kBullet,
  kEmdash,
  kEndash,
  kLdblquote,
  kLquote,
  kRdblquote,
  kRquote,
  kTab,
  kOpenBrace,
  kCloseBrace,
  kTilde,
  // Character sets.
  kAnsi,
  kMac,
  kPc,
  kPca,
  // Colours and the colour table.
  kCb,
  kCf,
  kRed,
  kGreen,
  kBlue,
  kColortbl,
  kHexCharacter,
  // Line ends.
  kLine,
  kPar,
  kSect,
  // Indents and alignment (ignored).
  kFi,
  kLi,
  kRi,
  kQc,
  kQj,
  kQl,
  kQr,
  // Paragraph spacing.
  kSa,
  kSb,
  kPard,
  // Character formatting.
  kB,
  kI,
  kPlain,
  kUl,
  kUld,
  kUldb,
  kUlnone,
  kUlw,
  kRtf,
  // A destination whose group is skipped.
  kSkippedDestination,
};

// The longest control word kept; the letters after it are skipped.
inline constexpr std::size_t kLongestRtfWord = 28;

// The word or symbol `name` (compared without regard to ASCII case), or
// kUnknown.
RtfWord FindRtfWord(std::string_view name);

// The character a special-character word stands for, or 0 for one that
// gives none (a line end, CR, a tab).
char SpecialCharacter(RtfWord word);
bool IsSpecialCharacter(RtfWord word);

}  // namespace po::vim
