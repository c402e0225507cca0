#include "platform/code_page_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <memory>

#include "platform/env.h"

namespace po {
namespace {

using CharTable = std::array<char32_t, 128>;

// Code page 437, bytes 0x80 to 0xFF.
constexpr CharTable kCodePage437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Code page 850, bytes 0x80 to 0xFF.
constexpr CharTable kCodePage850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The pictures the DOS console shows for bytes 0 to 31 (0 shows nothing).
constexpr std::array<char32_t, 32> kControlPictures = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kDeletePicture = 0x2302;  // byte 127

const CharTable& UpperHalf(int code_page) { return code_page == 850 ? kCodePage850 : kCodePage437; }

// Bytes that keep their layout meaning on the way out.
bool IsLayoutByte(unsigned char b) { return b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13; }

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Whether `c`, decoded from `length` bytes, is a character in its shortest
// form. A longer form would let a '/', a quote or a zero byte through
// disguised; surrogates and values past U+10FFFF are no characters.
bool IsShortestForm(char32_t c, int length) {
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  return c >= kSmallest[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Decodes one UTF-8 character at s[*i] and moves *i past it; a broken
// sequence gives U+FFFD and moves past its first byte only.
char32_t DecodeUtf8(std::string_view s, std::size_t* i) {
  auto lead = static_cast<unsigned char>(s[*i]);
  int length = Utf8SequenceLength(lead);
  if (length <= 1 || *i + length > s.size()) {
    ++*i;
    return length == 1 ? lead : 0xFFFD;
  }
  char32_t c = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    auto b = static_cast<unsigned char>(s[*i + k]);
    if ((b & 0xC0) != 0x80) {
      ++*i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (!IsShortestForm(c, length)) {
    ++*i;
    return 0xFFFD;
  }
  *i += length;
  return c;
}

// The code page byte for a character, or '?' when the code page lacks it.
char DosByteFor(char32_t c, int code_page) {
  if (c < 0x80) return static_cast<char>(c);
  for (std::size_t k = 0; k < 128; ++k)
    if (UpperHalf(code_page)[k] == c) return static_cast<char>(0x80 + k);
  for (std::size_t k = 1; k < 32; ++k)
    if (kControlPictures[k] == c && !IsLayoutByte(static_cast<unsigned char>(k))) return static_cast<char>(k);
  if (c == kDeletePicture) return 127;
  return '?';
}

bool NamesUtf8(const std::string& locale) {
  std::string folded;
  for (char ch : locale) {
    if (ch != '-') folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
  }
  return folded.find("utf8") != std::string::npos;
}

std::string LocaleName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    auto value = CurrentEnv()->GetVariable(name);
    if (value && !value->empty()) return *value;
  }
  return "C";
}

constexpr char kAsciiCodeset[] = "ANSI_X3.4-1968";
constexpr char kUnshown = '?';
constexpr unsigned char kMaskByte = 0xDB;
constexpr unsigned char kMarkerByte = 0x11;

// One iconv conversion, closed with the object.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // `in` converted whole, or empty when any of it cannot be.
  std::string Convert(std::string_view in) const {
    if (!ok() || in.empty()) return {};
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string input(in);
    char out[16];
    char* in_at = input.data();
    std::size_t in_left = input.size();
    char* out_at = out;
    std::size_t out_left = sizeof out;
    if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) || in_left != 0)
      return {};
    // The shift back to the initial state, for stateful character sets.
    if (iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) return {};
    return std::string(out, static_cast<std::size_t>(out_at - out));
  }

 private:
  iconv_t cd_;
};

std::string CodePageName(int code_page) { return code_page == 850 ? "CP850" : "CP437"; }

// The stand-in for a code page byte that the character set cannot show.
char Unshown(unsigned char b) {
  if (b == kMaskByte) return '*';
  if (b == kMarkerByte) return '<';
  return kUnshown;
}

}  // namespace

int Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

std::string LocaleCodeset() {
  const std::string name = LocaleName();
  if (locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr))) {
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    if (!codeset.empty()) return codeset;
  }
  return NamesUtf8(name) ? "UTF-8" : kAsciiCodeset;
}

bool LocaleIsUtf8() { return ConsoleCharset().utf8(); }

std::string DosToUtf8(std::string_view dos_bytes, int code_page) {
  std::string out;
  out.reserve(dos_bytes.size());
  for (char ch : dos_bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80) {
      AppendUtf8(&out, UpperHalf(code_page)[b - 0x80]);
    } else if (b < 32 && !IsLayoutByte(b)) {
      AppendUtf8(&out, kControlPictures[b]);
    } else if (b == 127) {
      AppendUtf8(&out, kDeletePicture);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string Utf8ToDos(std::string_view utf8, int code_page) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) out.push_back(DosByteFor(DecodeUtf8(utf8, &i), code_page));
  return out;
}

TextCharset::TextCharset(const std::string& codeset, int code_page)
    : utf8_(NamesUtf8(codeset)), code_page_(code_page) {
  if (!utf8_ && codeset == kAsciiCodeset) {
    MakeAsciiTables();
  } else if (!utf8_) {
    MakeTablesThroughIconv(codeset);
  }
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    passes_[static_cast<std::size_t>(b)] = FromDosByByte(one) == one;
  }
}

std::string TextCharset::FromDosByByte(std::string_view dos_bytes) const {
  if (utf8_) return DosToUtf8(dos_bytes, code_page_);
  std::string out;
  out.reserve(dos_bytes.size());
  for (char ch : dos_bytes) out += shown_[static_cast<unsigned char>(ch)];
  return out;
}

void TextCharset::MakeAsciiTables() {
  // What iconv would give for ASCII, without loading its conversions (a
  // quarter of a short run's start in the C locale): ASCII and the layout
  // bytes pass, nothing else has a character.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const bool printable = byte >= 0x20 && byte < 0x7F;
    shown_[byte] = std::string(1, printable || IsLayoutByte(byte) ? static_cast<char>(byte) : Unshown(byte));
    typed_[byte] = byte;
  }
}

void TextCharset::MakeTablesThroughIconv(const std::string& codeset) {
  const int code_page = code_page_;
  const Converter from_code_page(codeset, CodePageName(code_page));
  const Converter from_utf8(codeset, "UTF-8");
  const Converter to_code_page(CodePageName(code_page), codeset);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string one(1, static_cast<char>(byte));
    std::string shown;
    if (IsLayoutByte(byte)) {
      shown = one;
    } else if (byte < 32 || byte == 127) {
      // iconv keeps a control a control: the picture is looked up instead.
      shown = from_utf8.Convert(DosToUtf8(one, code_page));
    } else if (byte < 0x80 && !from_code_page.ok()) {
      shown = one;  // a character set iconv does not know: ASCII at least
    } else {
      shown = from_code_page.Convert(one);
    }
    shown_[byte] = shown.empty() ? std::string(1, Unshown(byte)) : shown;
    const std::string typed = byte >= 0x80 ? to_code_page.Convert(one) : std::string();
    typed_[byte] = typed.size() == 1 ? static_cast<std::uint8_t>(typed[0]) : byte;
  }
}

std::string TextCharset::FromDos(std::string_view dos_bytes) const {
  // Most stored text is plain ASCII, which every character set shows as it
  // stands: only from the first byte that needs more is it translated.
  std::size_t same = 0;
  while (same < dos_bytes.size() && passes_[static_cast<unsigned char>(dos_bytes[same])]) ++same;
  std::string out(dos_bytes.substr(0, same));
  if (same < dos_bytes.size()) out += FromDosByByte(dos_bytes.substr(same));
  return out;
}

std::string TextCharset::ToDos(std::string_view typed) const {
  if (utf8_) return Utf8ToDos(typed, code_page_);
  std::string out;
  out.reserve(typed.size());
  for (char ch : typed) out.push_back(static_cast<char>(typed_[static_cast<unsigned char>(ch)]));
  return out;
}

const TextCharset& ConsoleCharset() {
  struct Made {
    std::string locale;
    int code_page = 0;
    std::unique_ptr<TextCharset> charset;
  };
  static Made made;
  const std::string locale = LocaleName();
  const int code_page = CurrentEnv()->CodePage();
  if (!made.charset || made.locale != locale || made.code_page != code_page) {
    made.charset = std::make_unique<TextCharset>(LocaleCodeset(), code_page);
    made.locale = locale;
    made.code_page = code_page;
  }
  return *made.charset;
}

std::string ToConsoleText(std::string_view dos_bytes) { return ConsoleCharset().FromDos(dos_bytes); }

std::string FromConsoleText(std::string_view typed) { return ConsoleCharset().ToDos(typed); }

}  // namespace po
