#pragma once
// The ordered remote chain of dirvault: records that hang from header 92
// (their number at header 90), each belonging to the directory entry of
// its user number. Nothing in this system makes these records; the
// directory upkeep keeps them in order when an entry is renamed and takes
// them out when it is deleted.
//
// Fields used: +0 next record; +4 first sort key (signed long); +8 user
// number of the entry; +19 class byte; +20 second sort key (signed word);
// +26 previous record (0 for the first). Order: by the first key, then the
// second, then the class (2 and above first, then 0, then 1), then by the
// name of the record's entry in directory order; a record goes after every
// record that does not sort after it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/dbp.h"

namespace po {

class PageTable;

namespace upkeep {

struct RemoteChainRecord {
  static constexpr std::size_t kUsedSize = 30;

  DBP next = 0;
  std::int32_t first_key = 0;
  std::int32_t user_number = 0;
  std::uint8_t record_class = 0;
  std::int16_t second_key = 0;
  DBP previous = 0;
};

// True when `a` sorts after `b`; the names are the stored names of their
// entries.
bool RemoteRecordSortsAfter(const RemoteChainRecord& a, const std::string& a_name, const RemoteChainRecord& b,
                            const std::string& b_name);

// Inside an update of dirvault. A chain whose links do not hold together
// ends the operation with the fatal -27.
class RemoteChain {
 public:
  explicit RemoteChain(PageTable& dirvault) : dirvault_(dirvault) {}

  // Takes each record of the user number out and puts it back in order.
  void Resort(std::int32_t user_number);
  // Takes each record of the user number out and lowers the chain's count.
  void Remove(std::int32_t user_number);

 private:
  std::vector<DBP> RecordsOf(std::int32_t user_number);
  RemoteChainRecord Read(DBP at);
  std::string EntryName(std::int32_t user_number);
  void Unlink(DBP at);
  void Insert(DBP at);
  void SetNext(DBP record, DBP next);  // record 0 is the head link
  [[noreturn]] void Damaged();

  PageTable& dirvault_;
};

}  // namespace upkeep
}  // namespace po
