/*
 * Lets copied Strings share one StringRep, counted in refs_, and copies the text only when one of
 * them is changed. Replacing a part goes through SubString::Assign, which calls OverwriteAt for a
 * text of equal length and ReplaceText for any other; both leave other holders with the old text.
 * A rep's buffer ends in a zero and its size counts that zero, while Length looks for the first
 * zero.
 */
#include "engine/base/string.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "engine/base/engine_error.h"

namespace po {
namespace {

// A zero-filled buffer of `size` bytes (at least one); raises the fatal -5
// when the heap has no room.
std::unique_ptr<char[]> AllocateText(std::size_t size) {
  if (size == 0) size = 1;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]());
  if (!buffer) RaiseOutOfMemory();
  return buffer;
}

// n + extra, refusing sizes that wrap around.
std::size_t CheckedSize(std::size_t n, std::size_t extra) {
  if (n > std::numeric_limits<std::size_t>::max() - extra) RaiseOutOfMemory();
  return n + extra;
}

// Nothing here raises the new rep's count, so a StringRep has to start with refs_ at 1 for Release
// to free it.
template <typename... Args>
StringRep* NewRep(Args&&... args) {
  auto* rep = new (std::nothrow) StringRep(std::forward<Args>(args)...);
  if (rep == nullptr) RaiseOutOfMemory();
  return rep;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// StringRep

StringRep::StringRep(const char* text) : StringRep(OrEmpty(text), std::strlen(OrEmpty(text))) {}

// p need not end in a zero, since the buffer is zero-filled and one byte longer than n.
StringRep::StringRep(const char* p, std::size_t n)
    : text_(AllocateText(CheckedSize(n, 1))), size_(n + 1) {
  if (n > 0 && p != nullptr) std::memcpy(text_.get(), p, n);
}

// size counts the terminator, which is written here rather than read from text. A shorter text
// keeps the larger buffer: size 4 put into a size_ of 10 leaves size_ at 10.
void StringRep::Assign(const char* text, std::size_t size) {
  if (size == 0) {
    text_[0] = '\0';
    return;
  }
  if (size > size_) {
    std::unique_ptr<char[]> bigger = AllocateText(size);
    std::memcpy(bigger.get(), text, size - 1);
    // Only now may the old buffer go, as text can point into it.
    text_ = std::move(bigger);
    size_ = size;
  } else {
    std::memmove(text_.get(), text, size - 1);
  }
  text_[size - 1] = '\0';
}

// String

String::String() : rep_(NewRep("")) {}

String::String(const char* text) : rep_(NewRep(text)) {}

String::String(const char* p, std::size_t n) : rep_(NewRep(p, n)) {}

String::String(const SubString& sub) : rep_(NewRep(sub.Data(), sub.Length())) {}

String::String(const String& other) noexcept : rep_(other.rep_) { ++rep_->refs_; }

// Shares rather than steals, so that the moved-from String keeps a text.
String::String(String&& other) noexcept : String(static_cast<const String&>(other)) {}

String& String::operator=(const String& other) noexcept {
  ++other.rep_->refs_;  // first, so that self-assignment keeps the rep alive
  Release();
  rep_ = other.rep_;
  return *this;
}

String& String::operator=(String&& other) noexcept {
  std::swap(rep_, other.rep_);
  return *this;
}

String::~String() { Release(); }

void String::Release() noexcept {
  if (--rep_->refs_ == 0) delete rep_;
}

std::size_t String::Length() const { return std::strlen(Text()); }

String String::Concat(const String& a, const String& b) {
  // Both sizes count a terminator and the result needs one: "ab" and "cde" give 3 + 4 - 1 = 6.
  const std::size_t size = CheckedSize(a.Size(), b.Size() - 1);
  std::unique_ptr<char[]> buffer = AllocateText(size);
  const std::size_t a_length = a.Length();
  std::memcpy(buffer.get(), a.Text(), a_length);
  std::memcpy(buffer.get() + a_length, b.Text(), b.Length() + 1);
  return String(Adopt{}, AdoptBuffer(std::move(buffer), size));
}

String String::ConcatChar(const String& a, char c) {
  const std::size_t a_length = a.Length();
  // One byte is for c and one for the terminator, which the zero-filled buffer supplies.
  const std::size_t size = CheckedSize(a_length, 2);
  std::unique_ptr<char[]> buffer = AllocateText(size);
  std::memcpy(buffer.get(), a.Text(), a_length);
  buffer[a_length] = c;
  return String(Adopt{}, AdoptBuffer(std::move(buffer), size));
}

// Without a writable owner the part can be read, but its Assign raises a fatal error.
SubString String::Sub(int start, int length) const { return MakeSub(nullptr, start, length); }

SubString String::Sub(int start, int length) { return MakeSub(this, start, length); }

// A negative start counts from the end, and a negative or too large length runs to the end: in
// "abcdef", start -2 and length -1 give first 4 and count 2. Start -9 becomes 0.
SubString String::MakeSub(String* writable, int start, int length) const {
  const auto text_length = static_cast<std::int64_t>(Length());
  std::int64_t first = start;
  if (first < 0) first = std::max<std::int64_t>(first + text_length, 0);
  first = std::min(first, text_length);
  const std::int64_t left = text_length - first;
  const std::int64_t count = (length < 0 || length > left) ? left : length;
  return SubString(this, writable, static_cast<std::size_t>(first),
                   static_cast<std::size_t>(count));
}

StringRep* String::AdoptBuffer(std::unique_ptr<char[]> buffer, std::size_t size) {
  auto* rep = new (std::nothrow) StringRep(std::move(buffer), size);
  if (rep == nullptr) RaiseOutOfMemory();
  return rep;
}

void String::MakePrivate() {
  if (!IsShared()) return;
  StringRep* copy = NewRep(Text(), Size() - 1);  // same bytes, same capacity
  Release();
  rep_ = copy;
}

void String::OverwriteAt(std::size_t start, const char* text, std::size_t n) {
  // `text` may lie in this String's buffer: a private copy leaves the old
  // buffer alive with its other holders, and memmove copes with overlap.
  MakePrivate();
  std::memmove(rep_->text_.get() + start, text, n);
}

// Other holders of a shared rep keep the old text. A sole holder's old buffer is freed here, so
// anything needed from it must already be copied.
void String::ReplaceText(std::unique_ptr<char[]> buffer, std::size_t size) {
  if (IsShared()) {
    StringRep* own = AdoptBuffer(std::move(buffer), size);
    Release();
    rep_ = own;
    return;
  }
  rep_->text_ = std::move(buffer);
  rep_->size_ = size;
}

// SubString

SubString::SubString(const String* owner, String* writable_owner, std::size_t start,
                     std::size_t length)
    : owner_(owner), writable_owner_(writable_owner), start_(start), length_(length) {}

// The owner may have become shorter since the part was made. A part at 4 of length 3, in a text
// now 5 long, shrinks to length 1.
std::size_t SubString::ClampedStart() const { return std::min(start_, owner_->Length()); }

std::size_t SubString::ClampedLength() const {
  return std::min(length_, owner_->Length() - ClampedStart());
}

const char* SubString::Data() const { return owner_->Text() + ClampedStart(); }

std::size_t SubString::Length() const { return ClampedLength(); }

void SubString::Assign(const char* text) {
  if (writable_owner_ == nullptr) RaiseFatal(err::kFailure);
  text = OrEmpty(text);
  String& owner = *writable_owner_;
  const std::size_t start = ClampedStart();
  const std::size_t length = ClampedLength();
  const std::size_t new_length = std::strlen(text);
  if (new_length == length) {
    owner.OverwriteAt(start, text, new_length);
  } else {
    const std::size_t after = owner.Length() - start - length;
    // after + 1 keeps room for the terminator: replacing 2 characters at 2 of "abcdef" with "XYZ"
    // takes 2 + 3 + 3 = 8 bytes.
    const std::size_t size = CheckedSize(CheckedSize(start, new_length), after + 1);
    std::unique_ptr<char[]> buffer = AllocateText(size);
    const char* old_text = owner.Text();
    std::memcpy(buffer.get(), old_text, start);
    std::memcpy(buffer.get() + start, text, new_length);
    std::memcpy(buffer.get() + start + new_length, old_text + start + length, after);
    owner.ReplaceText(std::move(buffer), size);
  }
  // The part now covers the new text, so a second Assign replaces that.
  start_ = start;
  length_ = new_length;
}

}  // namespace po
