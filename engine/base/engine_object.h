#pragma once
// The abstract engine object: a cursor over one collection of records in a
// database file. Programs reach directories, titled lists, messages, address
// lists and items only through these virtual operations (by way of the flat
// call interface). Objects exist only inside a logged-in session; they keep
// pointers to their session and file and own neither.

#include <cstddef>
#include <cstdint>

#include "engine/base/attribute_code.h"
#include "engine/base/dbp.h"
#include "engine/base/object_kind.h"
#include "engine/base/root.h"

namespace po {

class Session;
class RecordFile;
class String;

// Status word value after an operation that needed a current record.
inline constexpr std::int16_t kStatusNoCurrent = 11;

class EngineObject : public Root {
 public:
  // Both require a session whose log-in state is 1, 2 or 3; otherwise the
  // session fails with the fatal -22.
  explicit EngineObject(Session* session);
  explicit EngineObject(EngineObject* parent);
  ~EngineObject() override = default;

  // The operations, in their fixed slot order (slot 0 is the destructor).
  virtual std::uint32_t PrevId() = 0;                                   // 1
  virtual std::uint32_t NextId() = 0;                                   // 2
  virtual std::uint32_t SetCurrent(std::uint32_t id);                   // 3
  virtual std::int32_t Reserved(std::uint32_t value);                   // 4
  virtual void Reset();                                                 // 5
  virtual std::uint32_t SetTag(std::uint32_t tag);                      // 6
  // Writes the attribute of the current record into `buffer` (of `size`
  // bytes). With a null buffer the engine allocates one (EngineAlloc) that
  // the caller releases. Null when the attribute is unknown, there is no
  // current record (status 11), or the value does not fit.
  virtual void* GetAttribute(AttributeCode code, void* buffer, std::size_t size);  // 7
  virtual std::int16_t SetAttribute(AttributeCode code, const void* value);        // 8
  // `key` points to a zero-terminated text, a 16-bit or a 32-bit value
  // according to the code's kind.
  virtual std::uint32_t Find(AttributeCode code, const void* key, int mode);       // 9
  virtual std::int16_t Add(EngineObject* source, std::uint32_t value, const String* name) = 0;  // 10
  virtual std::int16_t Delete() = 0;                                    // 11
  virtual std::uint32_t First();                                        // 12
  virtual std::uint32_t Last();                                         // 13
  virtual std::uint32_t Next();                                         // 14
  virtual std::uint32_t Previous();                                     // 15
  virtual std::uint32_t Current();                                      // 16
  virtual std::uint32_t Count();                                        // 17
  virtual std::uint32_t FindId(std::uint32_t id);                       // 18
  virtual int Refresh(bool force);                                      // 19
  virtual std::uint32_t MaxCount() = 0;                                 // 20
  virtual RecordFile* GetFile();                                        // 21
  virtual int IsValidId(std::uint32_t id);                              // 22
  virtual std::uint32_t FirstId() = 0;                                  // 23

  ObjectKind kind() const { return kind_; }
  Session* session() const { return session_; }
  std::uint32_t tag() const { return tag_; }
  std::uint32_t head_link() const { return head_link_; }

 protected:
  // Fixed record size and back-link offset of the chained record kinds;
  // false for the other kinds.
  static bool ChainedRecordShape(ObjectKind kind, std::uint32_t* size, std::uint32_t* back_link);
  // True when a record of `size` bytes may lie at `id` (not 0, even, a
  // place the file's layout allows) and lies inside the file, re-reading
  // the file's length once when it seems not to.
  bool RecordFits(std::uint32_t id, std::uint32_t size);

  // The most records the object's file can hold: the bound of every walk
  // along its chain. No bound for an object without a file (its records
  // are held in memory).
  std::uint32_t WalkBound();

  std::uint32_t tag_ = 0;
  ObjectKind kind_ = kind::kBase;
  Session* session_ = nullptr;
  std::uint32_t current_ = 0;
  std::uint32_t head_link_ = 0;
  std::uint32_t class_word_ = 0;
  RecordFile* file_ = nullptr;
  std::uint32_t cached_length_ = 0;

 private:
  // Counts a move of Next (+1) or Previous (-1) from `from` to `to`. A
  // walk in one direction meets each record once, so more consecutive
  // moves in one direction than the file can hold records means the chain
  // loops: the file is damaged, and the walk ends with the fatal -27. A
  // move that does not start where the last one ended (the cursor was put
  // elsewhere in between) begins a new walk.
  void CountMove(std::uint32_t from, std::uint32_t to, int direction);

  struct Walk {
    int direction = 0;
    std::uint32_t landed = 0;
    std::uint32_t moves = 0;
    std::uint32_t bound = 0;
  };
  Walk walk_;
};

}  // namespace po
