#pragma once
// The chains of titled records and the changes made to them: creating a
// record at its place in title order, unlinking one, finding a title.
//
// Three chains exist. A mailbox file holds the inbox chain (header 18, one
// record), the folders (header 30) and the private mailing lists (header
// 24); dirvault holds the bulletin boards (header 30) and the public
// mailing lists (header 24). The folder and list chains are counted by a
// header word and their last record is named by the file's main record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/dbp.h"
#include "engine/files/db_header.h"
#include "engine/files/main_records.h"
#include "engine/lists/titled_record.h"

namespace po {

class TitledFile;

struct TitledChainShape {
  DBP head;                    // header field holding the first record
  DBP count_word;              // header word counting the records; 0: none
  std::uint32_t last_field;    // offset in the main record of the last record
  std::uint16_t new_flags;     // flags a new record of the chain gets
  bool holds_messages;         // its records own messages
};

namespace titled_chain {
inline constexpr TitledChainShape kInbox{header::kInbox, 0, user_record::kInbox, titled_flag::kHoldsMessages, true};
// The folders of a mailbox file, the bulletin boards of dirvault.
inline constexpr TitledChainShape kFolders{header::kFirstTitled, header::kTitledCount, main_record::kLastTitled,
                                           titled_flag::kHoldsMessages, true};
// The private lists of a mailbox file, the public lists of dirvault.
inline constexpr TitledChainShape kLists{header::kFirstList, header::kListCount, main_record::kLastList,
                                         titled_flag::kMailingList, false};
// Offsets in the main record of the message totals over the chain at 30.
inline constexpr std::uint32_t kMessageTotal = main_record::kMessageTotal;
inline constexpr std::uint32_t kUnreadTotal = main_record::kUnreadTotal;
}  // namespace titled_chain

// Title order: compared byte by byte over the new title and its zero, the
// ASCII letters upper-cased; a title that ends earlier sorts first. True
// when `existing` sorts before `title`.
bool TitleSortsBefore(std::string_view existing, std::string_view title);
// True when a back link names a chain's header field rather than a record.
bool IsChainHead(DBP back);

class TitledChain {
 public:
  TitledChain(TitledFile& file, const TitledChainShape& shape) : file_(file), shape_(shape) {}

  // The shape of the chain that `record` belongs to, found by following
  // its back links to the chain's header field.
  static const TitledChainShape& ShapeOf(TitledFile& file, DBP record);
  // True when `id` may be a titled record: past the header, even, and its
  // bytes inside the file.
  static bool IsRecordPlace(TitledFile& file, DBP id);
  // The record at `id`; damage when it cannot be one.
  static TitledRecord Read(TitledFile& file, DBP id);
  // The record's title text, without its zero.
  static std::string Title(TitledFile& file, const TitledRecord& record);
  // The main record's DBP; damage when the header names none.
  static DBP MainRecord(TitledFile& file);
  // A next link read from a record: 0 or a record place, else damage.
  static DBP CheckedNext(TitledFile& file, DBP next);

  const TitledChainShape& shape() const { return shape_; }
  // The first record of the chain, hidden or not; 0 when empty.
  DBP Head();
  // The number in the chain's count word (0 for the uncounted inbox chain).
  std::uint16_t CountWord();
  // The record whose title is `title` (case-blind), hidden or not; 0 when none.
  DBP FindTitle(std::string_view title);

  // Inside an update. Create raises the count word, stores a new record
  // with the title and links it at its place; gives its DBP.
  DBP Create(std::string_view title);
  // Links a record that is in no chain at its place in title order.
  void Insert(DBP record, std::string_view title);
  // Takes the record out of the chain; its bytes stay in the file.
  void Unlink(DBP record);

 private:
  TitledFile& file_;
  const TitledChainShape& shape_;
};

}  // namespace po
