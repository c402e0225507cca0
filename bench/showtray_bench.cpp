// SHOWTRAY over inboxes of 1,000 and 10,000 messages, each with a text
// item, sent through the engine on the real cipher. For each size it
// prints the messages listed per second and, beside it, the floor: the
// time to read and decipher once every page of the reader's mailbox file
// and of dirvault and the record units of every message the listing shows.
// Then their ratio and SHOWTRAY's peak resident set. The listing should
// grow linearly with the messages and stay within twice the floor.
//
//   bench_showtray_bench [size ...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/crypt.h"
#include "engine/files/db_page.h"
#include "engine/flat/flat_api.h"
#include "messages/record/head_buf.h"
#include "tests/support/message_poster.h"
#include "bench/bench_office.h"
#include "bench/tool_run_timer.h"
#include "tests/support/sample_post_office.h"
#include "tests/support/temp_dir.h"

namespace {

using po::bench::Clock;
using po::bench::SecondsSince;

// Peak resident set of the last SHOWTRAY run, in kilobytes.
long g_tool_peak_kb = 0;

using po::bench::kReader;
using po::bench::kReaderPassword;
using po::bench::kSender;
using po::bench::kSenderPassword;

using Session = po::bench::LoggedInSession;

// The reader's inbox filled with `messages` messages from the sender, in
// one log-in of the sender.
bool Fill(const std::string& office, int messages) {
  Session sender(office, kSender, kSenderPassword);
  if (sender.session == nullptr) return false;
  for (int n = 0; n < messages; ++n) {
    po::test::MessageToPost plan;
    plan.subject = "Report number " + std::to_string(n);
    plan.items = {{1, "Report", "Figures of the week " + std::to_string(n) + ".\r\n"}};
    plan.recipients = {{kReader, 8}};
    plan.priority = n % 3;
    if (po::test::PostMessage(sender.session, plan).error != 0) return false;
  }
  return true;
}

// Runs SHOWTRAY on the office with its listing sent to /dev/null; the
// seconds it took, or a negative value when it failed.
double TimeShowTray(const std::string& office, const std::string& root_key) {
  return po::bench::TimeToolRun("showtray", kReader, kReaderPassword, office, root_key, &g_tool_peak_kb);
}

// Reads and deciphers once every page of the reader's mailbox file and of
// dirvault (which holds the table of the records' positions), then loads
// the header, leading and trailing units of each message the inbox links
// from its known position; the seconds it took.
double TimeFloor(const std::string& office, const po::KeyRecord& root_key,
                 const std::vector<po::test::HeldMessage>& held) {
  Session reader(office, kReader, kReaderPassword);
  if (reader.session == nullptr) return -1;
  std::vector<std::int32_t> positions;
  for (const po::test::HeldMessage& message : held) {
    po::HeadBuf record(reader.session, message.slot, message.sequence);
    if (record.Load() == 0) return -1;
    positions.push_back(record.position());
  }
  const po::FileCipher root = po::FileCipher::FromKeyRecord(root_key);
  const Clock::time_point start = Clock::now();
  for (const char* name : {"/usr00001", "/dirvault"}) {
    po::Crypt file(nullptr, office + name, &root);
    if (!file.Open(po::kOpenReadOnly)) return -1;
    const std::uint32_t pages = file.Length() / po::DbPage::kSize;
    std::array<std::uint8_t, po::DbPage::kSize> page{};
    for (std::uint32_t p = 0; p < pages; ++p) {
      file.Seek(static_cast<std::int32_t>(po::DbPage::PageStart(p)));
      file.ReadScrambled(page.data(), page.size());
    }
  }
  for (std::size_t i = 0; i < held.size(); ++i) {
    po::HeadBuf record(reader.session, held[i].slot, held[i].sequence, reader.session->message_file(), positions[i]);
    if (!record.LoadAll()) return -1;
  }
  return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> sizes = po::bench::SizesFrom(argc, argv, {1000, 10000});

  std::printf("%9s %10s %12s %12s %12s %8s %12s\n", "messages", "build s", "showtray s", "messages/s", "floor s",
              "ratio", "peak RSS KB");
  for (int size : sizes) {
    po::test::TempDir temp;
    const std::string office = temp.File("PO");
    const std::string root_key = temp.File("root.key");
    std::filesystem::create_directory(office);
    const po::test::SamplePostOfficeSetup plan = po::bench::ReaderAndSenderOffice();
    const Clock::time_point build_start = Clock::now();
    const std::string missing = po::test::BuildSamplePostOffice(office, plan, root_key);
    if (!missing.empty() || !Fill(office, size)) {
      std::fprintf(stderr, "cannot build the post office: %s\n", missing.c_str());
      return 1;
    }
    const double build = SecondsSince(build_start);
    std::vector<po::test::HeldMessage> held;
    {
      Session reader(office, kReader, kReaderPassword);
      if (reader.session != nullptr) held = po::test::FolderMessages(reader.session);
    }
    if (held.size() != static_cast<std::size_t>(size)) {
      std::fprintf(stderr, "the inbox holds %zu messages, not %d\n", held.size(), size);
      return 1;
    }
    const po::bench::WorkAndFloor timed = po::bench::BestOfFiveInTurns(
        [&] { return TimeShowTray(office, root_key); }, [&] { return TimeFloor(office, plan.office.root_key, held); });
    const double listing = timed.work;
    const double floor = timed.floor;
    if (listing < 0 || floor < 0) {
      std::fprintf(stderr, "SHOWTRAY or the floor reading failed at %d messages\n", size);
      return 1;
    }
    std::printf("%9d %10.2f %12.4f %12.0f %12.4f %8.2f %12ld\n", size, build, listing, size / listing, floor,
                listing / floor, g_tool_peak_kb);
    // SHOWTRAY_BENCH_KEEP=DIR keeps a copy of the last post office and its
    // root key there, for a closer look.
    if (const char* keep = std::getenv("SHOWTRAY_BENCH_KEEP")) {
      std::error_code error;
      std::filesystem::remove_all(keep, error);
      std::filesystem::copy(temp.path(), keep, std::filesystem::copy_options::recursive, error);
    }
  }
  return 0;
}
