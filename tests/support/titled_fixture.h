#pragma once
// A fixture for tests of the titled lists over in-memory files: a session
// in a chosen log-in state, a mailbox file and a dirvault, cursors over
// them, and helpers that read a list back and check its chain's links.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_object.h"
#include "engine/session/session.h"
#include "engine/lists/titled_chain.h"
#include "tests/support/memory_titled_file.h"

namespace po::test {

class TitledFixture : public ::testing::Test {
 protected:
  TitledFixture();

  std::unique_ptr<TitledFile> MailboxFile() { return MemoryTitledFile::Over(&session_, mailbox_, false); }
  std::unique_ptr<TitledFile> PostOfficeFile() { return MemoryTitledFile::Over(&session_, dirvault_, true); }

  // The titles of a cursor's records, walked with First and Next.
  static std::vector<std::string> Titles(EngineObject& list);
  // The title of the cursor's current record ("" without one).
  static std::string CurrentTitle(EngineObject& list);
  // Walks the chain at `shape.head` of `db` and checks every back link,
  // the count word and the main record's last-record field.
  static void ExpectChainConsistent(const MemoryDatabase& db, const TitledChainShape& shape);

  Session session_;
  std::shared_ptr<MemoryDatabase> mailbox_ = MemoryDatabase::Mailbox();
  std::shared_ptr<MemoryDatabase> dirvault_ = MemoryDatabase::PostOffice();
};

}  // namespace po::test
