// SHOWBOOK over post offices of 1,000, 10,000 and 50,000 directory entries,
// added in random name order through the engine's upkeep as an
// administrator would, on the real cipher.
//
// For each size it prints the entries listed per second and, beside it, the
// floor: the time to read, decipher and check every page of that dirvault
// once, their ratio and SHOWBOOK's peak resident set. The listing should grow
// linearly with the entries and stay within twice the floor.
//
// It prints the upkeep's cost of one addition too (with the reads and
// writes it made on average), beside its own floor: reading, deciphering,
// enciphering, writing and reading back as many pages as an addition
// writes. That cost should stay about the same as
// the directory grows while the post office's indexes are sized for it, as
// an administrator's tool sizes them (the engine makes neither): the name
// index has 1,009 buckets unless told otherwise, since its duplicate check
// reads a whole bucket, and the letter index three levels, since an
// addition walks the chain from the node of its first three letters.
//
//   bench_showbook_bench [--buckets n] [--keep dir] [size ...]
//
// With --keep each post office is left in dir/<size> (with its root key
// beside it as dir/<size>.key) for timing or profiling SHOWBOOK alone.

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
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/block_crc.h"
#include "engine/files/crypt.h"
#include "engine/files/db_page.h"
#include "bench/bench_office.h"
#include "bench/page_rewrite_floor.h"
#include "bench/tool_run_timer.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "tests/support/sample_post_office.h"
#include "tests/support/temp_dir.h"

namespace {

using po::bench::Clock;
using po::bench::SecondsSince;

// Peak resident set of the last SHOWBOOK run, in kilobytes.
long g_tool_peak_kb = 0;

using po::bench::kReader;
using po::bench::kReaderPassword;

// A distinct name for every number: the first two letters spread over 160
// pairs (the directory's letter index keys on them, as real names spread
// over many), then three syllables spelt from the number's other digits,
// and one of a few first names.
std::string NameOf(int n) {
  static constexpr std::string_view kLead = "BCDFGHJKLMNPRSTVWXYZ";
  static constexpr std::string_view kSecond = "aeiourlh";
  static constexpr std::array<const char*, 16> kSyllables = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo",
                                                             "ba", "de", "fi", "go", "hu", "ja", "pe", "zo"};
  static constexpr std::array<const char*, 8> kFirst = {"Anna", "Ben", "Carla", "Dev",
                                                        "Eva", "Femi", "Gus", "Hana"};
  std::string last{kLead[n % 20], kSecond[(n / 20) % 8]};
  int rest = n / 160;
  for (int digit = 0; digit < 3; ++digit, rest /= 16) last += kSyllables[rest % 16];
  if (rest > 0) last += std::to_string(rest);
  return last + ", " + kFirst[n % 8];
}

constexpr int kHubs = 4;
std::string HubName(int hub) { return "HUB" + std::to_string(hub); }

// The reader, the hubs and `entries` remote users added in a random order.
po::test::SamplePostOfficeSetup OfficeOf(int entries, std::uint16_t buckets) {
  po::test::SamplePostOfficeSetup plan = po::bench::EmptyBenchOffice();
  plan.name_buckets = buckets;
  plan.letter_index_levels = 3;
  std::vector<int> order(static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(12345));
  plan.entries.push_back({kReader, 'L', "", "benchmark", kReaderPassword});
  // A large directory is mostly remote users reached through a few hub
  // post offices (such entries keep no mailbox file).
  for (int hub = 0; hub < kHubs; ++hub) {
    plan.entries.push_back({HubName(hub), 'P', "H:\\HUB" + std::to_string(hub), "hub", ""});
  }
  for (int n : order) {
    plan.entries.push_back({NameOf(n), 'R', HubName(n % kHubs), "Branch " + std::to_string(n % 40), ""});
  }
  return plan;
}

// Runs SHOWBOOK on the office with its listing sent to /dev/null; the
// seconds it took, or a negative value when it failed.
double TimeShowBook(const std::string& office, const std::string& root_key) {
  return po::bench::TimeToolRun("showbook", kReader, kReaderPassword, office, root_key, &g_tool_peak_kb);
}

// Reads, deciphers and checks every page of dirvault once, as a reader
// must take each page; the seconds it took.
double TimeEveryPage(const std::string& office, const po::KeyRecord& root_key) {
  const po::FileCipher root = po::FileCipher::FromKeyRecord(root_key);
  po::Crypt dirvault(nullptr, office + "/dirvault", &root);
  const Clock::time_point start = Clock::now();
  if (!dirvault.Open(po::kOpenReadOnly)) return -1;
  const std::uint32_t pages = dirvault.Length() / po::DbPage::kSize;
  std::array<std::uint8_t, po::DbPage::kSize> page{};
  std::uint32_t sound = 0;
  for (std::uint32_t p = 0; p < pages; ++p) {
    dirvault.Seek(static_cast<std::int32_t>(po::DbPage::PageStart(p)));
    dirvault.ReadScrambled(page.data(), page.size());
    if (po::CheckBlockCrc(page.data())) ++sound;
  }
  const double seconds = SecondsSince(start);
  // Page 1 (the key header) has no page check; every other must pass.
  return sound + 1 >= pages ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  int buckets = 1009;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else if (std::string_view(argv[i]) == "--buckets" && i + 1 < argc) {
      buckets = std::atoi(argv[++i]);
    } else {
      sizes.push_back(std::atoi(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {1000, 10000, 50000};
  if (buckets < 1 || buckets > 65535) {
    std::fprintf(stderr, "the name index takes 1 to 65535 buckets\n");
    return 2;
  }

  std::printf("name index of %d buckets\n", buckets);
  std::printf("%8s %12s %12s %14s %12s %8s %12s %10s %6s %6s %10s %8s\n", "entries", "build s", "showbook s",
              "entries/s", "floor s", "ratio", "peak RSS KB", "add ms", "reads", "writes", "floor ms", "ratio");
  for (int size : sizes) {
    po::test::TempDir temp;
    const std::string office = temp.File("PO");
    const std::string root_key = temp.File("root.key");
    std::filesystem::create_directory(office);
    const po::test::SamplePostOfficeSetup plan = OfficeOf(size, static_cast<std::uint16_t>(buckets));
    // The build runs through a counting platform layer (no faults), which
    // tells how many pages the additions wrote.
    po::FaultEnv counting(po::PosixEnv());
    const Clock::time_point build_start = Clock::now();
    std::string missing;
    {
      po::ScopedEnv use(&counting);
      missing = po::test::BuildSamplePostOffice(office, plan, root_key);
    }
    if (!missing.empty()) {
      std::fprintf(stderr, "cannot build the post office yet: %s\n", missing.c_str());
      return 1;
    }
    const double build = SecondsSince(build_start);
    const int added = static_cast<int>(plan.entries.size());
    const int pages_per_add = std::max(1, (counting.Calls(po::FaultOp::kWrite) + added - 1) / added);
    const int reads_per_add = counting.Calls(po::FaultOp::kRead) / added;
    const double add_floor =
        po::bench::BestOfThree([&] { return po::bench::TimePagesRewritten(office, plan.office.root_key,
                                                                          pages_per_add); });
    const po::bench::WorkAndFloor timed = po::bench::BestOfFiveInTurns(
        [&] { return TimeShowBook(office, root_key); }, [&] { return TimeEveryPage(office, plan.office.root_key); });
    const double listing = timed.work;
    const double floor = timed.floor;
    if (listing < 0 || floor < 0 || add_floor < 0) {
      std::fprintf(stderr, "SHOWBOOK or the page reading failed at %d entries\n", size);
      return 1;
    }
    if (!keep.empty()) {
      const std::string kept = keep + "/" + std::to_string(size);
      std::filesystem::create_directories(keep);
      std::filesystem::remove_all(kept);
      std::filesystem::copy(office, kept, std::filesystem::copy_options::recursive);
      std::filesystem::copy_file(root_key, kept + ".key", std::filesystem::copy_options::overwrite_existing);
    }
    const int listed = size + 1 + kHubs;
    const double add = build / added;
    std::printf("%8d %12.3f %12.4f %14.0f %12.4f %8.2f %12ld %10.4f %6d %6d %10.4f %8.2f\n", listed, build, listing,
                listed / listing, floor, listing / floor, g_tool_peak_kb, add * 1000, reads_per_add, pages_per_add,
                add_floor * 1000,
                add / add_floor);
  }
  return 0;
}
