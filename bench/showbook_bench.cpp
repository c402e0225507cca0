// SHOWBOOK over post offices of 1,000, 10,000 and 50,000 directory entries,
// added in random name order as an administrator would, on the real cipher.
// For each size it prints the entries listed per second and, beside it, the
// floor: the time to read and decipher every page of that dirvault once,
// their ratio and SHOWBOOK's peak resident set. The listing should grow
// linearly with the entries and stay within twice the floor.
//
//   bench_showbook_bench [size ...]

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

#include "engine/files/crypt.h"
#include "engine/files/db_page.h"
#include "bench/tool_run_timer.h"
#include "tests/support/sample_post_office.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Peak resident set of the last SHOWBOOK run, in kilobytes.
long g_tool_peak_kb = 0;

constexpr const char* kReader = "Reader, Bench";
constexpr const char* kReaderPassword = "ledger";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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
po::test::SamplePostOfficeSetup OfficeOf(int entries) {
  po::test::SamplePostOfficeSetup plan;
  plan.office.root_key = po::test::TestKeyRecord(2, 77);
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

// Reads and deciphers every page of dirvault once; the seconds it took.
double TimeEveryPage(const std::string& office, const po::KeyRecord& root_key) {
  const po::FileCipher root = po::FileCipher::FromKeyRecord(root_key);
  po::Crypt dirvault(nullptr, office + "/dirvault", &root);
  const Clock::time_point start = Clock::now();
  if (!dirvault.Open(po::kOpenReadOnly)) return -1;
  const std::uint32_t pages = dirvault.Length() / po::DbPage::kSize;
  std::array<std::uint8_t, po::DbPage::kSize> page{};
  for (std::uint32_t p = 0; p < pages; ++p) {
    dirvault.Seek(static_cast<std::int32_t>(po::DbPage::PageStart(p)));
    dirvault.ReadScrambled(page.data(), page.size());
  }
  return SecondsSince(start);
}

// The best of three runs.
template <typename Run>
double Best(Run run) {
  double best = run();
  for (int i = 0; i < 2 && best >= 0; ++i) best = std::min(best, run());
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {1000, 10000, 50000};
  if (argc > 1) sizes.assign(argc - 1, 0);
  for (int i = 1; i < argc; ++i) sizes[static_cast<std::size_t>(i - 1)] = std::atoi(argv[i]);

  std::printf("%8s %12s %12s %14s %12s %8s %12s\n", "entries", "build s", "showbook s", "entries/s", "floor s", "ratio",
              "peak RSS KB");
  for (int size : sizes) {
    po::test::TempDir temp;
    const std::string office = temp.File("PO");
    const std::string root_key = temp.File("root.key");
    std::filesystem::create_directory(office);
    const po::test::SamplePostOfficeSetup plan = OfficeOf(size);
    const Clock::time_point build_start = Clock::now();
    const std::string missing = po::test::BuildSamplePostOffice(office, plan, root_key);
    if (!missing.empty()) {
      std::fprintf(stderr, "cannot build the post office yet: %s\n", missing.c_str());
      return 1;
    }
    const double build = SecondsSince(build_start);
    const double listing = Best([&] { return TimeShowBook(office, root_key); });
    const double floor = Best([&] { return TimeEveryPage(office, plan.office.root_key); });
    if (listing < 0 || floor < 0) {
      std::fprintf(stderr, "SHOWBOOK or the page reading failed at %d entries\n", size);
      return 1;
    }
    const int listed = size + 1 + kHubs;
    std::printf("%8d %12.3f %12.4f %14.0f %12.4f %8.2f %12ld\n", listed, build, listing, listed / listing, floor,
                listing / floor, g_tool_peak_kb);
  }
  return 0;
}
