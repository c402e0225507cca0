// The titled records of a paged file held in memory: the input's first
// byte picks a mailbox file (inbox, folders, private lists) or dirvault
// (boards, public lists); the rest are the file's bytes from offset 0. The
// chains are walked with their titles, counts and totals, each list's
// participants with their numbers and names, each folder's chain of
// message links and each board's numbered entries.

#include <memory>

#include "engine/base/engine_error.h"
#include "engine/lists/bboard.h"
#include "engine/lists/folder.h"
#include "engine/lists/inbox.h"
#include "engine/lists/participant.h"
#include "engine/lists/roster.h"
#include "engine/session/session.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/list_walk.h"
#include "fuzz/support/titled_walk.h"
#include "engine/storage/block_table.h"
#include "messages/lists/message_link.h"
#include "tests/support/memory_record_store.h"
#include "tests/support/memory_titled_file.h"

using namespace po;
using namespace po::fuzz;
using test::MemoryDatabase;
using test::MemoryTitledFile;

namespace {

// The in-memory titled file with the engine's own table look-up (the
// helper's look-up is the fixtures', which trust their bytes), over a
// record store holding the same bytes.
class FuzzTitledFile : public MemoryTitledFile {
 public:
  FuzzTitledFile(Session* session, std::shared_ptr<MemoryDatabase> db, bool post_office,
                 std::shared_ptr<test::MemoryRecordStore> store)
      : MemoryTitledFile(session, std::move(db), post_office), store_(std::move(store)) {}
  DBP FindTableEntry(DBP root_link, std::size_t size, std::uint32_t n) override {
    return po::FindTableEntry(root_link, static_cast<std::uint32_t>(size), static_cast<std::int32_t>(n), *store_);
  }

 private:
  std::shared_ptr<test::MemoryRecordStore> store_;
};

std::shared_ptr<test::MemoryRecordStore> StoreOf(const std::vector<std::uint8_t>& bytes) {
  auto store = std::make_shared<test::MemoryRecordStore>();
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    store->PutLong(static_cast<DBP>(at), static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 |
                                                                    bytes[at + 2] << 16 |
                                                                    static_cast<std::uint32_t>(bytes[at + 3]) << 24));
  }
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool post_office = (data[0] & 1) != 0;
  std::shared_ptr<MemoryDatabase> db = post_office ? MemoryDatabase::PostOffice() : MemoryDatabase::Mailbox();
  // A paged file always holds its header and key pages; the in-memory
  // file reads its end pointer without a check of its own.
  db->bytes.assign(data + 1, data + size);
  if (db->bytes.size() < 1024) db->bytes.resize(1024, 0);
  Session session("M:\\TWDATA", "", 0, 0);
  session.set_login_state((data[0] & 2) ? 2 : 1);
  const auto store = StoreOf(db->bytes);
  auto file = [&]() -> std::unique_ptr<TitledFile> {
    return std::make_unique<FuzzTitledFile>(&session, db, post_office, store);
  };
  try {
    if (post_office) {
      BBoard boards(&session, file());
      auto reader = file();
      WalkTitled(boards, [&](DBP board) { WalkBoardEntries(*reader, board); });
      PubRoster lists(&session, file());
      WalkTitled(lists, [&](DBP) { WalkParticipants(lists); });
    } else {
      auto reader = file();
      Inbox inbox(&session, file());
      WalkTitled(inbox, [&](DBP container) { WalkMessageLinks(*reader, container); });
      Folder folders(&session, file());
      WalkTitled(folders, [&](DBP container) { WalkMessageLinks(*reader, container); });
      Roster lists(&session, file());
      WalkTitled(lists, [&](DBP) { WalkParticipants(lists); });
    }
  } catch (const FatalEngineError&) {
  }
  return 0;
}
