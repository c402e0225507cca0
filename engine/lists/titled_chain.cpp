/*
 * Keeps titled records in doubly linked chains, sorted by title, that hang from a field of the
 * file header. ShapeOfHead ties such a field to its chain's constants, and Create, Insert and
 * Unlink change the links through TitledFile's checked calls, inside an update the caller has
 * begun. A record's next link is at offset 0, so a header field can stand in as the predecessor of
 * the first record and the same writes serve both. Walks stop at WalkBound, and a bad link ends in
 * Damaged, which does not return.
 */
#include "engine/lists/titled_chain.h"

#include <string>

#include "engine/directory/directory_name.h"
#include "engine/base/text_helpers.h"
#include "engine/lists/titled_file.h"

namespace po {
namespace {

unsigned char ByteOrZero(std::string_view text, std::size_t i) {
  return i < text.size() ? AsciiUpper(static_cast<unsigned char>(text[i])) : 0;
}

const TitledChainShape* ShapeOfHead(DBP head) {
  switch (head) {
    case titled_chain::kInbox.head: return &titled_chain::kInbox;
    case titled_chain::kFolders.head: return &titled_chain::kFolders;
    case titled_chain::kLists.head: return &titled_chain::kLists;
    default: return nullptr;
  }
}

}  // namespace

// Bytes past a title's end read as zero: existing "ART" against title "arts" agrees for three
// bytes, then compares 0 with 'S' and gives true. Equal titles give false, so Insert puts a new
// record ahead of those with the same title.
bool TitleSortsBefore(std::string_view existing, std::string_view title) {
  for (std::size_t i = 0; i <= title.size(); ++i) {
    const unsigned char a = ByteOrZero(existing, i);
    const unsigned char b = ByteOrZero(title, i);
    if (a != b) return a < b;
  }
  return false;
}

bool IsChainHead(DBP back) { return ShapeOfHead(back) != nullptr; }

bool TitledChain::IsRecordPlace(TitledFile& file, DBP id) {
  return file.IsRecordPlace(id, TitledRecord::kUsedSize);
}

TitledRecord TitledChain::Read(TitledFile& file, DBP id) {
  if (!IsRecordPlace(file, id)) file.Damaged();
  std::uint8_t bytes[TitledRecord::kUsedSize];
  file.ReadBytes(id, bytes, sizeof bytes);
  return TitledRecord::Decode(bytes);
}

std::string TitledChain::Title(TitledFile& file, const TitledRecord& record) {
  if (record.title_length == 0) return std::string();
  std::string text = file.ReadText(record.title, record.title_length);
  const std::size_t zero = text.find('\0');
  // The stored length counts the closing zero, so the five bytes kept for "Work" are cut back to
  // four characters.
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

DBP TitledChain::MainRecord(TitledFile& file) {
  const DBP main = file.ReadLong(header::kMainRecord);
  if (main < TitledFile::kFirstRecordPlace || !file.Holds(main, titled_chain::kUnreadTotal + 4)) file.Damaged();
  return main;
}

DBP TitledChain::CheckedNext(TitledFile& file, DBP next) {
  if (next != 0 && !IsRecordPlace(file, next)) file.Damaged();
  return next;
}

const TitledChainShape& TitledChain::ShapeOf(TitledFile& file, DBP record) {
  const std::uint32_t bound = file.WalkBound(TitledRecord::kUsedSize);
  DBP at = record;
  for (std::uint32_t steps = 0; steps < bound; ++steps) {
    const DBP back = Read(file, at).back;
    // The back link is tested before it is followed: a header field lies below the first record
    // place, so Read would report it as damage.
    if (const TitledChainShape* shape = ShapeOfHead(back)) return *shape;
    at = back;
  }
  file.Damaged();
}

DBP TitledChain::Head() { return CheckedNext(file_, file_.ReadLong(shape_.head)); }

std::uint16_t TitledChain::CountWord() {
  return shape_.count_word != 0 ? file_.ReadWord(shape_.count_word) : 0;
}

DBP TitledChain::FindTitle(std::string_view title) {
  const std::uint32_t bound = file_.WalkBound(TitledRecord::kUsedSize);
  std::uint32_t steps = 0;
  for (DBP at = Head(); at != 0; ++steps) {
    if (steps >= bound) file_.Damaged();
    const TitledRecord record = Read(file_, at);
    if (EqualNoCase(Title(file_, record), title)) return at;
    at = CheckedNext(file_, record.next);
  }
  return 0;
}

DBP TitledChain::Create(std::string_view title) {
  // The inbox shape has 0 here and must skip the write, since DBP 0 holds the file's end pointer.
  if (shape_.count_word != 0) file_.WriteWord(shape_.count_word, static_cast<std::uint16_t>(CountWord() + 1));
  const DBP record = file_.AllocateZeroed(TitledRecord::kSize);
  std::string stored(title);
  stored.push_back('\0');
  const DBP text = file_.StoreBytes(stored.data(), stored.size());
  file_.WriteWord(record + titled_field::kTitleLength, static_cast<std::uint16_t>(stored.size()));
  file_.WriteLong(record + titled_field::kTitle, text);
  file_.WriteWord(record + titled_field::kFlags, shape_.new_flags);
  // The record joins the chain only once its title and flags are stored; its other fields stay
  // zero from the allocation.
  Insert(record, title);
  return record;
}

// Neither this nor Unlink touches the count word, so taking a record out and inserting it again
// leaves the count unchanged.
void TitledChain::Insert(DBP record, std::string_view title) {
  const std::uint32_t bound = file_.WalkBound(TitledRecord::kUsedSize);
  DBP before = shape_.head;
  DBP after = Head();
  for (std::uint32_t steps = 0; after != 0; ++steps) {
    if (steps >= bound) file_.Damaged();
    const TitledRecord next = Read(file_, after);
    // With B and D in the chain, a new C passes B and stops at D, leaving before at B and after at
    // D.
    if (!TitleSortsBefore(Title(file_, next), title)) break;
    before = after;
    after = CheckedNext(file_, next.next);
  }
  file_.WriteLong(record + titled_field::kNext, after);
  file_.WriteLong(record + titled_field::kBack, before);
  file_.WriteLong(before + titled_field::kNext, record);  // a record's next link or the header field
  if (after != 0) {
    file_.WriteLong(after + titled_field::kBack, record);
  } else {
    file_.WriteLong(MainRecord(file_) + shape_.last_field, record);
  }
}

void TitledChain::Unlink(DBP record) {
  const TitledRecord r = Read(file_, record);
  const DBP before = r.back;
  const DBP after = CheckedNext(file_, r.next);
  // Both neighbours must name this record; anything else is a damaged chain
  // whose links must not be written through.
  if (before != shape_.head && !IsRecordPlace(file_, before)) file_.Damaged();
  if (file_.ReadLong(before + titled_field::kNext) != record) file_.Damaged();
  if (after != 0 && Read(file_, after).back != record) file_.Damaged();

  file_.WriteLong(before + titled_field::kNext, after);
  if (after != 0) {
    file_.WriteLong(after + titled_field::kBack, before);
  } else {
    // The predecessor becomes the last record; if it is the header field, the chain is now empty
    // and 0 is stored instead of the field's DBP.
    file_.WriteLong(MainRecord(file_) + shape_.last_field, before == shape_.head ? 0 : before);
  }
}

}  // namespace po
