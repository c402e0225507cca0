/*
 * Builds one sample post office on disk, learns the ciphers its files need, and keeps a copy of
 * each file's bytes in memory. That copy drives the rest: WritePagedFile takes a file's first two
 * pages from it before laying the input over them, and Restore compares the directory with it to
 * undo a run. A target therefore writes its input, lets the engine work on the directory, then
 * calls Restore, so that the next input meets the same office.
 */
#include "fuzz/support/fuzz_office.h"

#include <filesystem>
#include <stdexcept>

#include "engine/base/engine_profile.h"
#include "engine/files/crypt.h"
#include "engine/files/db_page.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "platform/fault_env.h"
#include "tests/support/page_image.h"
#include "tests/support/sample_post_office.h"
#include "tests/support/temp_dir.h"

namespace po::fuzz {

struct FuzzOffice::Impl {
  Impl() : faults(PosixEnv()), scoped(&faults) {
    LocalTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 9;
    t.hour = 14;
    t.minute = 5;
    faults.PinClock(t);
    SetEngineProfile(EngineProfile::kTools);
  }
  // Members are built in this order, so faults exists before scoped takes its address; on
  // destruction scoped goes first and the directory last.
  test::TempDir dir;
  FaultEnv faults;
  ScopedEnv scoped;
};

FuzzOffice& FuzzOffice::Get() {
  static FuzzOffice office;
  return office;
}

FuzzOffice::FuzzOffice() : impl_(std::make_shared<Impl>()), directory_(impl_->dir.path()) {
  // The demonstration office with a board and messages in the inbox, a
  // folder, the board and an attached message, so that the records and
  // links the targets decode are all there to start from.
  test::SamplePostOfficeSetup plan = test::DemoPostOffice();
  plan.boards.push_back({"News", {}});
  test::SampleMessage budget{"Smith, Mary Ann", {}};
  budget.message.subject = "Budget";
  budget.message.items = {{1, "Figures", "Totals for the quarter."}, {3, "SHEET.WK1", std::string(700, 'x')}};
  budget.message.recipients = {{"Okafor, Chidi", 8}, {"Brown, Robert", 0x800}, {"News", 512}};
  budget.message.priority = 2;
  budget.message.receipt = true;
  // The forward carries the budget message, which follows the
  // demonstration's own messages.
  test::SampleMessage forward{"Okafor, Chidi", {}, static_cast<int>(plan.messages.size())};
  forward.message.subject = "Fwd: Budget";
  forward.message.recipients = {{"Smith, Mary Ann", 8}, {"Okafor, Chidi", 0x20000}};
  // The index given to forward is the list's size before this push, so budget has to go in first:
  // after 3 earlier messages it is 3, the slot budget takes here.
  plan.messages.push_back(budget);
  plan.messages.push_back(forward);
  const std::string failed = test::BuildSamplePostOffice(directory_, plan);
  if (!failed.empty()) throw std::runtime_error("sample post office: " + failed);
  root_source_ = FileCipher::FromKeyRecord(plan.office.root_key);
  {
    // The inner block ends this session before the files are copied below.
    Session session(directory_, "", 0, 0);
    if (session.OpenPostOffice() != 0) throw std::runtime_error("the sample post office does not open");
    dirvault_cipher_ = session.post_office_table()->cipher();
  }
  for (const auto& file : std::filesystem::directory_iterator(directory_)) {
    const std::string name = file.path().filename().string();
    originals_[name] = impl_->dir.ReadFile(name);
  }
}

void FuzzOffice::Restore() {
  for (const auto& file : std::filesystem::directory_iterator(directory_)) {
    if (originals_.count(file.path().filename().string()) == 0) std::filesystem::remove(file.path());
  }
  for (const auto& [name, bytes] : originals_) {
    if (impl_->dir.ReadFile(name) != bytes) impl_->dir.WriteFile(name, bytes);
  }
}

void FuzzOffice::WritePagedFile(const std::string& name, const FileCipher& key_source, const std::uint8_t* data,
                                std::size_t size) {
  // Page 0 and the key page as built, so that the file takes its key.
  const std::string& original = Original(name);
  const std::string head = original.substr(0, 2 * DbPage::kSize);
  impl_->dir.WriteFile(name, head);
  test::PageImage::Page page0{};
  std::copy(data, data + std::min(size, page0.size()), page0.begin());
  test::PageImage image(page0);
  // The input has no key page, so its second 512 bytes belong to page 2. Of 1300 bytes, page 0
  // takes 0 to 511, page 2 takes 512 to 1023 and page 3 the last 276.
  for (std::size_t at = DbPage::kSize, page = 2; at < size; at += DbPage::kSize, ++page) {
    image.Put(DbPage::PageStart(static_cast<std::uint32_t>(page)), data + at, std::min(DbPage::kSize, size - at));
  }
  Crypt file(nullptr, directory_ + "/" + name, &key_source);
  if (!file.Open(0x42)) throw std::runtime_error("cannot open " + name);
  image.Save(file, DbPage::kPageCheckLevel);
  file.Close();
}

// Reads the file as it is on disk now, so after WritePagedFile it gives the built content only
// once Restore has run. The division drops a tail shorter than a page, and a 4-page file gives
// 1536 bytes.
std::vector<std::uint8_t> FuzzOffice::PagedFileImage(const std::string& name, const FileCipher& key_source) {
  Crypt file(nullptr, directory_ + "/" + name, &key_source);
  if (!file.Open(0x40)) throw std::runtime_error("cannot open " + name);
  test::PageImage image(file);
  const std::uint32_t pages = file.Length() / DbPage::kSize;
  file.Close();
  std::vector<std::uint8_t> out;
  for (std::uint32_t p = 0; p < pages; ++p) {
    if (p == DbPage::kKeyPage) continue;
    const std::uint8_t* bytes = image.At(DbPage::PageStart(p), DbPage::kSize);
    out.insert(out.end(), bytes, bytes + DbPage::kSize);
  }
  return out;
}

}  // namespace po::fuzz
