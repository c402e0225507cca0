// The name helpers: the stored form of directory names and its text forms,
// the name input rule, the case-blind comparisons, the letter slots, and
// the string and text helpers that log-in names and file names go through.

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/text_helpers.h"
#include "engine/directory/directory_name.h"
#include "fuzz/support/fuzz_input.h"

using namespace po;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::string a = in.Text(200);
  const std::string b = in.Text(200);
  const char trim = static_cast<char>(in.Byte());

  // Stored names as read from a file: any bytes.
  const StoredName first(a), second(b);
  fuzz::Require(first.FirstPart().size() <= first.length(), "first part");
  fuzz::Require(first.SecondPart().size() <= first.length(), "second part");
  fuzz::Require(first.LastFirst().size() < first.TextBufferSize() + 1, "last-first fits its buffer");
  (void)first.FirstLast();
  if (first.length() == second.length()) (void)StoredNamesMatch(first, second);

  const std::string normal = NormalizeNameInput(a);
  fuzz::Require(normal.size() <= a.size() + 1, "normal form length");
  // The comparison reads texts as zero-terminated: it agrees with the
  // equality only on texts without zero bytes.
  if (a.find('\0') == std::string::npos && b.find('\0') == std::string::npos) {
    fuzz::Require((CompareNoCase(a, b) == 0) == EqualNoCase(a, b), "compare and equal agree");
  }
  for (char c : a) {
    const int slot = LetterSlot(c);
    fuzz::Require(slot >= -1 && slot <= 26, "letter slot");
  }
  fuzz::Require(BoundedLength(a.c_str(), a.size() + 1) <= a.size(), "bounded length");
  fuzz::Require(BoundedLength(a.data(), a.size()) <= a.size(), "bounded length without a zero");

  // The in-place text helpers over zero-terminated copies.
  std::vector<char> text(a.begin(), a.end());
  text.push_back('\0');
  TrimBoth(text.data(), trim);
  SqueezeRuns(text.data(), trim);
  RemoveAll(text.data(), trim);
  UpperCaseInPlace(text.data());
  std::string pattern = b;
  (void)FindText(a.c_str(), pattern.c_str());

  // A log-in name normalised in a buffer of a size from the input.
  const std::size_t capacity = std::max<std::size_t>(a.size() + 1, in.Byte() + 1u);
  std::vector<char> name(capacity, '\0');
  std::memcpy(name.data(), a.c_str(), a.size() + 1);
  const std::string before(name.data());
  if (!NormalizeUserName(name.data(), capacity)) fuzz::Require(before == name.data(), "a refused name stays");
  fuzz::Require(std::strlen(name.data()) < capacity, "normal form fits its buffer");

  std::vector<char> file_name(in.Byte() + 1u, 'x');
  const std::int32_t user = static_cast<std::int32_t>(in.Word() | (in.Word() << 16));
  if (FormatUserFileName(file_name.data(), file_name.size(), b.c_str(), user, in.Byte() % 1001)) {
    fuzz::Require(std::strlen(file_name.data()) < file_name.size(), "file name fits");
  } else {
    fuzz::Require(file_name[0] == '\0', "a name that does not fit is left empty");
  }
  return 0;
}
