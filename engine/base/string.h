#pragma once
// Reference-counted texts of the engine.
//
// A String is a handle on a StringRep: copying a String shares the rep, and
// the rep goes with its last handle. Texts are zero-terminated 8-bit texts in
// the machine's code page. A String never holds a null text: the default one
// holds the empty text in a buffer of one byte.
//
// Allocation failures raise the fatal out-of-memory engine error (-5): a
// String has no "no text" state for a caller to test.

#include <cstddef>
#include <memory>
#include <utility>

namespace po {

class String;

// The shared buffer of one text: its capacity (Size, terminating zero
// included) may exceed the text's length.
class StringRep {
 public:
  // Size strlen(text) + 1; a null text counts as empty.
  explicit StringRep(const char* text);
  // Size n + 1: the n bytes at p and a zero.
  StringRep(const char* p, std::size_t n);
  StringRep(const StringRep&) = delete;
  StringRep& operator=(const StringRep&) = delete;

  // Copies a text of `size` bytes, terminating zero included, into this rep,
  // taking a new buffer of that size first when the capacity is smaller. The
  // last byte stored is always a zero; `text` may lie inside this rep.
  void Assign(const char* text, std::size_t size);

  const char* Text() const { return text_.get(); }
  std::size_t Size() const { return size_; }

 private:
  friend class String;
  // Takes over a buffer of `size` bytes that holds a zero-terminated text.
  StringRep(std::unique_ptr<char[]> buffer, std::size_t size) noexcept
      : text_(std::move(buffer)), size_(size) {}

  std::unique_ptr<char[]> text_;
  std::size_t size_ = 0;
  // Widened from the stored 16 bits so that many copies cannot wrap it to
  // 0 and free a text still in use.
  std::size_t refs_ = 1;
};

// A range of an owner String's text, as String::Sub gives it. It refers to
// its owner, so it must not outlive it. The range is rechecked against the
// owner's text on every use, so it stays inside the text even when the owner
// has changed since.
class SubString {
 public:
  // First character of the range; the range is not zero-terminated.
  const char* Data() const;
  std::size_t Length() const;

  // Replaces the range of the owner's text by `text` (null counts as
  // empty); the range then covers the new text. Other Strings that shared
  // the owner's rep keep the old text (copy on write). Only a SubString
  // taken from a non-const String may assign: one taken from a const String
  // raises the fatal -1, as a programming error.
  void Assign(const char* text);

 private:
  friend class String;
  SubString(const String* owner, String* writable_owner, std::size_t start, std::size_t length);

  std::size_t ClampedStart() const;
  std::size_t ClampedLength() const;

  const String* owner_;
  String* writable_owner_;  // null when taken from a const String
  std::size_t start_;
  std::size_t length_;
};

class String {
 public:
  // The empty text, size 1.
  String();
  // Copies a zero-terminated text (null counts as empty); size strlen + 1.
  String(const char* text);
  // The n bytes at p and a zero; size n + 1.
  String(const char* p, std::size_t n);
  // A new String of the characters the SubString refers to.
  String(const SubString& sub);

  // Copying and moving share the rep; a moved-from String keeps a valid text.
  String(const String& other) noexcept;
  String(String&& other) noexcept;
  String& operator=(const String& other) noexcept;
  String& operator=(String&& other) noexcept;
  ~String();

  // Zero-terminated, never null.
  const char* Text() const { return rep_->Text(); }
  // strlen of the text.
  std::size_t Length() const;
  // Capacity of the buffer, terminating zero included.
  std::size_t Size() const { return rep_->Size(); }

  // a's text followed by b's, in a buffer of a.Size() + b.Size() - 1 bytes.
  static String Concat(const String& a, const String& b);
  // a's text followed by one character.
  static String ConcatChar(const String& a, char c);

  // The range of `length` characters from `start`: a negative start counts
  // from the end (a start still before the text counts as 0); a start at or
  // beyond the end gives an empty range at the end; the length is cut to
  // what is left, and a negative length reaches to the end.
  SubString Sub(int start, int length = -1) const;
  SubString Sub(int start, int length = -1);

 private:
  friend class SubString;

  struct Adopt {};
  String(Adopt, StringRep* rep) noexcept : rep_(rep) {}
  static StringRep* AdoptBuffer(std::unique_ptr<char[]> buffer, std::size_t size);
  void Release() noexcept;
  bool IsShared() const { return rep_->refs_ > 1; }
  // Gives this String a rep of its own when it shares one.
  void MakePrivate();
  // Copies n bytes over the text from `start` on, in a rep of its own.
  void OverwriteAt(std::size_t start, const char* text, std::size_t n);
  // Puts a new buffer of `size` bytes in place of the text, in a rep of its
  // own when the current one is shared.
  void ReplaceText(std::unique_ptr<char[]> buffer, std::size_t size);
  SubString MakeSub(String* writable, int start, int length) const;

  StringRep* rep_;
};

}  // namespace po
