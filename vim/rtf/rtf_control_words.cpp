/*
 * Maps the name of a control word or symbol to its RtfWord, and some of those words on to the
 * plain character that replaces them. The lookup is a binary search over a constant table, whose
 * order is checked at compile time. Different names may share a word: every destination to be
 * skipped maps to kSkippedDestination. A name that is not in the table gives kUnknown.
 */
#include "vim/rtf/rtf_control_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace po::vim {
namespace {

struct WordEntry {
  std::string_view name;
  RtfWord word;
};

// Sorted by name, byte by byte, for the binary search.
constexpr std::array<WordEntry, 65> kWords = {{
    {"\n", RtfWord::kLineFeed},
    {"\r", RtfWord::kCarriageReturn},
    {"'", RtfWord::kHexCharacter},
    {"*", RtfWord::kSkippedDestination},
    {"\\", RtfWord::kBackslash},
    {"_", RtfWord::kUnderscore},
    {"ansi", RtfWord::kAnsi},
    {"b", RtfWord::kB},
    {"blue", RtfWord::kBlue},
    {"bullet", RtfWord::kBullet},
    {"cb", RtfWord::kCb},
    {"cf", RtfWord::kCf},
    {"colortbl", RtfWord::kColortbl},
    {"emdash", RtfWord::kEmdash},
    {"endash", RtfWord::kEndash},
    {"fi", RtfWord::kFi},
    {"field", RtfWord::kSkippedDestination},
    {"fonttbl", RtfWord::kSkippedDestination},
    {"footer", RtfWord::kSkippedDestination},
    {"footerf", RtfWord::kSkippedDestination},
    {"footerl", RtfWord::kSkippedDestination},
    {"footerr", RtfWord::kSkippedDestination},
    {"footnote", RtfWord::kSkippedDestination},
    {"green", RtfWord::kGreen},
    {"header", RtfWord::kSkippedDestination},
    {"headerf", RtfWord::kSkippedDestination},
    {"headerl", RtfWord::kSkippedDestination},
    {"headerr", RtfWord::kSkippedDestination},
    {"i", RtfWord::kI},
    {"info", RtfWord::kSkippedDestination},
    {"ldblquote", RtfWord::kLdblquote},
    {"li", RtfWord::kLi},
    {"line", RtfWord::kLine},
    {"lquote", RtfWord::kLquote},
    {"mac", RtfWord::kMac},
    {"object", RtfWord::kSkippedDestination},
    {"par", RtfWord::kPar},
    {"pard", RtfWord::kPard},
    {"pc", RtfWord::kPc},
    {"pca", RtfWord::kPca},
    {"pic", RtfWord::kSkippedDestination},
    {"plain", RtfWord::kPlain},
    {"qc", RtfWord::kQc},
    {"qj", RtfWord::kQj},
    {"ql", RtfWord::kQl},
    {"qr", RtfWord::kQr},
    {"rdblquote", RtfWord::kRdblquote},
    {"red", RtfWord::kRed},
    {"ri", RtfWord::kRi},
    {"rquote", RtfWord::kRquote},
    {"rtf", RtfWord::kRtf},
    {"sa", RtfWord::kSa},
    {"sb", RtfWord::kSb},
    {"sect", RtfWord::kSect},
    {"stylesheet", RtfWord::kSkippedDestination},
    {"tab", RtfWord::kTab},
    {"ul", RtfWord::kUl},
    {"uld", RtfWord::kUld},
    {"uldb", RtfWord::kUldb},
    {"ulnone", RtfWord::kUlnone},
    {"ulw", RtfWord::kUlw},
    {"xe", RtfWord::kSkippedDestination},
    {"{", RtfWord::kOpenBrace},
    {"}", RtfWord::kCloseBrace},
    {"~", RtfWord::kTilde},
}};

constexpr bool NamesSorted() {
  for (std::size_t i = 1; i < kWords.size(); ++i) {
    // The strict comparison also rejects a name entered twice, of which the search would find just
    // the first.
    if (!(kWords[i - 1].name < kWords[i].name)) return false;
  }
  return true;
}
static_assert(NamesSorted(), "the control words are searched by binary search");

}  // namespace

RtfWord FindRtfWord(std::string_view name) {
  // Cutting cannot create a match: a cut name still has 28 letters, and the longest name in the
  // table, "stylesheet", has 10.
  if (name.size() > kLongestRtfWord) name = name.substr(0, kLongestRtfWord);
  std::string lower(name);
  // The table's names are in lower case, so a new entry with a capital would never be found. The
  // cast is needed because tolower is undefined for negative values other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // This finds the first name not less than the key, which need not be equal to it: "bold" lands
  // on "bullet". The comparison below turns such a near miss, or the end of the table, into
  // kUnknown.
  const auto* found = std::lower_bound(kWords.begin(), kWords.end(), std::string_view(lower),
                                       [](const WordEntry& entry, std::string_view key) { return entry.name < key; });
  return found != kWords.end() && found->name == lower ? found->word : RtfWord::kUnknown;
}

// Depends on the order of the enum: the special characters must stay together, with kLineFeed
// first and kTilde last.
bool IsSpecialCharacter(RtfWord word) { return word >= RtfWord::kLineFeed && word <= RtfWord::kTilde; }

// Dashes, bullets and curly quotes come out as their nearest ASCII characters. A result of 0 means
// there is nothing to store, so a caller has to deal with line ends and tabs first.
char SpecialCharacter(RtfWord word) {
  switch (word) {
    case RtfWord::kBackslash: return '\\';
    case RtfWord::kUnderscore:
    case RtfWord::kEmdash:
    case RtfWord::kEndash: return '-';
    case RtfWord::kBullet: return '*';
    case RtfWord::kLdblquote:
    case RtfWord::kRdblquote: return '"';
    case RtfWord::kLquote:
    case RtfWord::kRquote: return '\'';
    case RtfWord::kOpenBrace: return '{';
    case RtfWord::kCloseBrace: return '}';
    case RtfWord::kTilde: return ' ';
    default: return 0;
  }
}

}  // namespace po::vim
