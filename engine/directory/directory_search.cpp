// The directory's prefix and nearest search: a walk along the name chain
// from the letter-index start towards the key.

#include <algorithm>
#include <optional>
#include <string>

#include "engine/directory/directory.h"
#include "engine/directory/directory_lookup.h"
#include "engine/base/engine_error.h"
#include "engine/files/page_table.h"
#include "engine/session/session.h"
#include "engine/base/text_helpers.h"

namespace po {
namespace {

// The search key: the text with its first comma made a zero byte and the
// blanks, tabs and line ends after the comma removed (blanks before it and
// at the ends stay).
std::string WalkKey(std::string_view text) {
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::string(text);
  std::string key(text.substr(0, comma));
  key += '\0';
  std::string_view rest = text.substr(comma + 1);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n')) rest.remove_prefix(1);
  key += rest;
  return key;
}

signed char UpperSigned(char c) { return static_cast<signed char>(AsciiUpper(c)); }

struct Comparison {
  int order = 0;      // key against the name: < 0 smaller, 0 equal, > 0 greater
  bool full = false;  // the comparison covered the whole key
};

// Compares the key with the first bytes of a stored name, letters
// upper-cased and bytes taken as signed values, over no more bytes than
// the shorter of the two holds.
Comparison CompareKey(const std::string& key, const std::string& name) {
  std::size_t n = std::min(key.size(), name.size());
  Comparison c;
  c.full = n == key.size();
  for (std::size_t i = 0; i < n; ++i) {
    int d = UpperSigned(key[i]) - UpperSigned(name[i]);
    if (d != 0) {
      c.order = d;
      break;
    }
  }
  return c;
}

enum class Direction { kNone, kForward, kBackward };

// One step of the walk over the chain of dirvault.
class NameWalk {
 public:
  NameWalk(PageTable& dirvault, std::string key)
      : dirvault_(dirvault), key_(std::move(key)), steps_left_(EntryWalkLimit(dirvault)) {}

  // Walks from `start`; returns the entry where the walk ended (0 when it
  // could not read one) and whether it ended on a match.
  DBP Run(DBP start, bool* matched);

 private:
  struct Place {
    DBP dbp = 0;
    DirectoryEntry entry;
    Comparison cmp;
  };
  std::optional<Place> Visit(DBP dbp);
  bool IsLast(const Place& p) const { return p.entry.next == 0; }
  bool IsFirst(const Place& p) const { return p.entry.previous == kDirectoryHeadLink || p.entry.previous == 0; }
  // Step 2: the entry's name ended before the key; looks at the entries
  // that follow. Returns the next entry to compare with the walk going
  // forward, or 0 when the walk ends (at *end, with *matched).
  DBP FollowShorterNames(const Place& candidate, DBP* end, bool* matched);

  PageTable& dirvault_;
  std::string key_;
  std::uint32_t steps_left_;
};

std::optional<NameWalk::Place> NameWalk::Visit(DBP dbp) {
  if (dbp == 0) return std::nullopt;
  // More steps than the file holds entries: the chain loops.
  if (steps_left_ == 0) Session::Fail(dirvault_.session(), err::kBadRecordId);
  --steps_left_;
  std::optional<DirectoryEntry> entry = ReadEntry(dirvault_, dbp);
  if (!entry) return std::nullopt;
  std::optional<StoredName> name = ReadEntryName(dirvault_, *entry);
  if (!name) return std::nullopt;
  return Place{dbp, *entry, CompareKey(key_, name->bytes())};
}

DBP NameWalk::FollowShorterNames(const Place& candidate, DBP* end, bool* matched) {
  *matched = false;
  *end = candidate.dbp;
  DBP at = candidate.entry.next;
  while (std::optional<Place> p = Visit(at)) {
    if (p->cmp.order == 0 && p->cmp.full) {
      *matched = true;
      *end = p->dbp;
      return 0;
    }
    if (p->cmp.order == 0) {
      *end = p->dbp;  // again a name that ends inside the key
      at = p->entry.next;
      continue;
    }
    if (p->cmp.order < 0 || IsLast(*p)) return 0;
    return p->entry.next;
  }
  return 0;
}

DBP NameWalk::Run(DBP start, bool* matched) {
  *matched = false;
  Direction direction = Direction::kNone;
  DBP last_seen = 0;
  DBP at = start;
  while (std::optional<Place> p = Visit(at)) {
    last_seen = p->dbp;
    if (p->cmp.order == 0 && p->cmp.full) {
      *matched = true;
      return p->dbp;
    }
    if (p->cmp.order == 0) {
      DBP end = 0;
      at = FollowShorterNames(*p, &end, matched);
      if (at == 0) return end;
      direction = Direction::kForward;
      continue;
    }
    if (p->cmp.order > 0) {
      if (IsLast(*p)) return p->dbp;
      if (direction == Direction::kBackward) return p->entry.next;
      direction = Direction::kForward;
      at = p->entry.next;
    } else {
      if (IsFirst(*p)) return p->dbp;
      if (direction == Direction::kForward) return p->entry.previous;
      direction = Direction::kBackward;
      at = p->entry.previous;
    }
  }
  // A link that could not be followed ends the walk where it stood.
  return last_seen;
}

}  // namespace

std::uint32_t Dir::FindByNameWalk(const char* text, int mode) {
  std::size_t length = BoundedLength(text, kNameKeyLimit);
  if (dirvault_ == nullptr || length >= kNameKeyLimit) return 0;
  std::string key = WalkKey(std::string_view(text, length));
  DBP start = LetterIndexStart(*dirvault_, key);
  if (start == 0) return 0;  // an empty directory: no entry is read
  bool matched = false;
  DBP end = NameWalk(*dirvault_, key).Run(start, &matched);
  if (mode == find_mode::kPrefix && !matched) return 0;
  return MakeCurrent(end);
}

}  // namespace po
