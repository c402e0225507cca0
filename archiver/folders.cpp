/*
 * Walks, searches and extends the chains of titled records in a database file. A record's first
 * long is its link to the next one, and zero ends the chain; PlacesOf tells where the fields of
 * each chain stand. CreateFolder relies on CompareTitles to find the place that keeps the order.
 * EnsureSpecialFolders fills the folder DBPs in the state and calls CreateFolder only under the
 * file lock.
 */
#include "archiver/folders.h"

#include <string>

#include "archiver/archiver_state.h"
#include "archiver/storage/index_tables.h"
#include "archiver/storage/space_allocation.h"
#include "archiver/text_utils.h"

namespace po::archiver {
namespace {

constexpr std::uint32_t kTitledRecordBytes = 38;
constexpr Dbp kTitleLength = 4;
constexpr Dbp kTitle = 6;
constexpr Dbp kRecordFlags = 28;
constexpr Dbp kBackLink = 30;
constexpr Dbp kMainRecord = 124;
constexpr std::uint16_t kListFlag = 0x0002;
constexpr std::uint16_t kFolderFlag = 0x0004;
constexpr std::size_t kLongestTitle = 30;
constexpr std::string_view kDrafts = "Drafts";

// The head and count are offsets in the file itself, but the last-record field is relative to the
// main record, whose DBP is read at kMainRecord.
struct ChainPlaces {
  Dbp head;       // the header's head link
  Dbp count;      // the header's count word
  Dbp last;       // the main record's last-record field
  std::uint16_t flag;
};

ChainPlaces PlacesOf(TitledList list) {
  return list == TitledList::kFolders ? ChainPlaces{30, 28, 12, kFolderFlag} : ChainPlaces{24, 22, 8, kListFlag};
}

}  // namespace

std::string TitleOf(DbFileObject& file, Dbp record) {
  const std::uint16_t length = ReadDbWord(file, record + kTitleLength);
  const Dbp title = ReadDbLong(file, record + kTitle);
  // The length counts the zero, as CreateFolder stores it, so a one-letter title has length 2. The
  // test comes before the mapping, which must not be asked for an impossible length.
  if (length == 0 || length > kLargestItem || title == 0) return {};
  const std::uint8_t* bytes = MapDbOffset(file, title, length);
  std::string text(reinterpret_cast<const char*>(bytes), length);
  return text.substr(0, text.find('\0'));
}

void WalkTitledRecords(DbFileObject& file, TitledList list, const std::function<bool(Dbp)>& visit) {
  WalkGuard guard(file, kTitledRecordBytes);
  // The next link is read after the visit, so `visit` must leave the record's first long valid.
  for (Dbp record = ReadDbLong(file, PlacesOf(list).head); record != 0; record = ReadDbLong(file, record)) {
    if (!visit(record)) return;
    guard.Step();
  }
}

Dbp FindFolderByTitle(DbFileObject& file, TitledList list, std::string_view title) {
  Dbp found = 0;
  WalkTitledRecords(file, list, [&](Dbp record) {
    if (EqualTextNoCase(TitleOf(file, record), title)) found = record;
    return found == 0;
  });
  return found;
}

int CompareTitles(DbFileObject& file, Dbp record, std::string_view title) {
  const std::string stored = TitleOf(file, record);
  // Over the given title and its zero: a stored title that ends first
  // sorts before it.
  for (std::size_t i = 0; i <= title.size(); ++i) {
    const auto ours = static_cast<unsigned char>(UpperCaseChar(i < stored.size() ? stored[i] : '\0'));
    const auto theirs = static_cast<unsigned char>(UpperCaseChar(i < title.size() ? title[i] : '\0'));
    // Stored "Draft" against "Drafts" differs at i = 5, zero against 'S', and gives 1; stored
    // "Drafts" against "Draft" gives -1.
    if (ours != theirs) return ours < theirs ? 1 : -1;
  }
  return 0;
}

Dbp CreateFolder(DbFileObject& file, TitledList list, std::string_view title) {
  const ChainPlaces places = PlacesOf(list);
  // With its zero, the stored text is then at most 31 bytes.
  if (title.size() > kLongestTitle) title = title.substr(0, kLongestTitle);
  WriteDbWord(file, places.count, static_cast<std::uint16_t>(ReadDbWord(file, places.count) + 1));
  const Dbp record = AllocateDbSpace(file, 0, kTitledRecordBytes);
  std::string stored(title);
  stored += '\0';
  const Dbp text = AppendDbBlob(file, static_cast<std::uint32_t>(stored.size()), stored.data());
  WriteDbWord(file, record + kTitleLength, static_cast<std::uint16_t>(stored.size()));
  WriteDbLong(file, record + kTitle, text);

  // `link` is the offset of the long that points to `next`: first the header's head, later a
  // record's own first long. One write at `link` therefore inserts at the front and in the middle
  // alike.
  Dbp link = places.head;
  Dbp next = ReadDbLong(file, link);
  WalkGuard guard(file, kTitledRecordBytes);
  // Stops at the first title that does not sort before the new one, so a duplicate goes in front
  // of its equal.
  while (next != 0 && CompareTitles(file, next, title) == 1) {
    link = next;
    next = ReadDbLong(file, next);
    guard.Step();
  }
  WriteDbLong(file, link, record);
  WriteDbLong(file, record, next);
  // For the first record in the chain this is the offset of the header's head, not zero.
  WriteDbLong(file, record + kBackLink, link);
  WriteDbWord(file, record + kRecordFlags, places.flag);
  // With no follower the new record becomes the chain's last; otherwise the follower's back link
  // has to move to it.
  if (next == 0) {
    WriteDbLong(file, ReadDbLong(file, kMainRecord) + places.last, record);
  } else {
    WriteDbLong(file, next + kBackLink, record);
  }
  return record;
}

bool ClassifyFolder(ArchiverState& state, std::string_view title, Dbp folder) {
  Dbp* place = nullptr;
  if (EqualTextNoCase(title, kDrafts)) {
    place = &state.drafts_folder;
  } else if (EqualTextNoCase(title, "Message Log")) {
    place = &state.message_log_folder;
  } else if (EqualTextNoCase(title, "Trash")) {
    place = &state.trash_folder;
  }
  if (place == nullptr) return false;
  // The first folder met with a title is kept; a later duplicate still answers true.
  if (*place == 0) *place = folder;
  return true;
}

void EnsureSpecialFolders(ArchiverState& state) {
  DbFileObject& mailbox = state.mailbox_file;
  int found = 0;
  WalkGuard guard(mailbox, kTitledRecordBytes);
  for (Dbp record = ReadDbLong(mailbox, PlacesOf(TitledList::kFolders).head); record != 0 && found < 3;
       record = ReadDbLong(mailbox, record)) {
    if (ClassifyFolder(state, TitleOf(mailbox, record), record)) ++found;
    guard.Step();
  }
  // The lock is taken only when a folder may have to be made.
  if (state.drafts_folder != 0) return;
  LockDbFile(mailbox);
  // Another station may have made it since the walk.
  state.drafts_folder = FindFolderByTitle(mailbox, TitledList::kFolders, kDrafts);
  if (state.drafts_folder == 0) state.drafts_folder = CreateFolder(mailbox, TitledList::kFolders, kDrafts);
  UnlockDbFile(mailbox);
}

}  // namespace po::archiver
