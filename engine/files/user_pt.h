#pragma once
// The page table of dirvault (file number 0) and of each mailbox file (file
// number: the user number). It adds nothing to PageTable but its own type,
// by which the session holds its files.

#include "engine/files/page_table.h"

namespace po {

class UserPT final : public PageTable {
 public:
  using PageTable::PageTable;
  ~UserPT() override;
};

}  // namespace po
