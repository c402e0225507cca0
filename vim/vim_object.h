#pragma once
// The root of every object behind a VIM handle. Each class answers its
// handle kind and the kinds of its base classes, so an entry point accepts
// a handle of the kind it needs or of any class derived from it.

namespace po::vim {

class VimSession;

// Handle kinds.
namespace handle_kind {
inline constexpr int kObject = 0;
inline constexpr int kSession = 1;
inline constexpr int kMessage = 2;
inline constexpr int kDraft = 3;
inline constexpr int kOpenedMessage = 4;
inline constexpr int kContainer = 5;
inline constexpr int kForwardDraft = 6;
inline constexpr int kReplyDraft = 7;
inline constexpr int kReferencedMessage = 8;
inline constexpr int kFileMessage = 9;
inline constexpr int kAddressBook = 10;
inline constexpr int kItemReader = 12;
inline constexpr int kAppleSingleReader = 13;
inline constexpr int kRtfItemReader = 14;
}  // namespace handle_kind

class VimObject {
 public:
  VimObject() = default;
  // Destruction releases memory and engine objects and never writes a
  // database file (Close does what needs the engine).
  virtual ~VimObject() = default;
  VimObject(const VimObject&) = delete;
  VimObject& operator=(const VimObject&) = delete;

  // The session the object was made under; the session itself for a
  // session; none for the root.
  virtual VimSession* OwningSession() const { return nullptr; }
  virtual int Kind() const { return handle_kind::kObject; }
  // True for the kinds of the object's base classes (0 always).
  virtual bool DerivesFrom(int kind) const { return kind == handle_kind::kObject; }
  // The work of the object's close call that reaches the engine, done
  // before it is destroyed; it may end in a fatal engine error, which the
  // closing call's frame answers.
  virtual void Close() {}

  bool Accepts(int kind) const { return Kind() == kind || DerivesFrom(kind); }
};

}  // namespace po::vim
