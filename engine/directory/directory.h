#pragma once
// Dir: the engine object (type 128, kind 2) that is a cursor over the
// directory chain of dirvault, in name order. Programs read entries through
// its attributes and find them by user number or by name (exact, prefix or
// nearest). Changing the directory is reserved to the post-office log-in;
// the changes themselves belong to the directory upkeep.
//
// Attributes of the current entry (text into the caller's buffer or one
// allocated; numbers into a 2- or 4-byte buffer):
//   (0,2)     the raw 38-byte entry
//   0x1000:3  name, last-first form        0x1000:38  name, first-last form
//   0x1000:7  display name: last-first, an alias's target in parentheses,
//             " at " and the post office the entry leads to
//   0x1000:4  comment                      0x1000:5   address (a linked
//             entry's name, else the address text)
//   0x1000:6  the address text beside a link
//   0x2000:1  comment length with its zero 0x2000:2   name buffer size
//   0x2000:9  size of 0x1000:6             0x2000:21  size of 0x1000:5
//   0x2000:10 EntryFlags                   0x2000:19  location letter
//   0x4000:9  user number                  0x4000:1/2 last log-in date/time
//   (0,0x8000) DBP of the post office the entry leads to, 0 for none

#include <optional>
#include <string>

#include "engine/directory/dir_upkeep.h"
#include "engine/directory/directory_entry.h"
#include "engine/base/engine_object.h"

namespace po {

class PageTable;

class Dir : public EngineObject {
 public:
  // Positioned on the first entry. The session must be logged in (else
  // the fatal -22).
  explicit Dir(Session* session);

  std::uint32_t PrevId() override;
  std::uint32_t NextId() override;
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  std::int16_t SetAttribute(AttributeCode code, const void* value) override;
  std::uint32_t Find(AttributeCode code, const void* key, int mode) override;
  std::int16_t Add(EngineObject* source, std::uint32_t value, const String* name) override;
  std::int16_t Delete() override;
  std::uint32_t Last() override;
  std::uint32_t Count() override;
  std::uint32_t MaxCount() override { return 0; }
  std::uint32_t FirstId() override;

  // The directory upkeep on this cursor's current entry (post-office
  // log-in only; the caller checks the log-in state).
  DirUpkeep Upkeep() { return DirUpkeep(*session_, current_, insert_hint_); }

 private:
  // The current entry, or nullopt (status 11 without one).
  std::optional<DirectoryEntry> CurrentEntry();
  void* TextAttribute(const DirectoryEntry& entry, std::uint32_t number, void* buffer, std::size_t size);
  void* NumberAttribute(const DirectoryEntry& entry, AttributeCode code, void* buffer, std::size_t size);
  std::string DisplayName(const DirectoryEntry& entry);
  std::string LinkedAddressText(const DirectoryEntry& entry);
  // The entry found by name in the exact, prefix or nearest form.
  std::uint32_t FindExactName(const char* key);
  std::uint32_t FindByNameWalk(const char* key, int mode);
  std::uint32_t MakeCurrent(DBP entry);

  PageTable* dirvault_;
  // The entry this cursor created last, for the upkeep's next insert.
  InsertHint insert_hint_;
  DBP prefetched_ = 0;  // the entry whose page was last asked for ahead
};

}  // namespace po
