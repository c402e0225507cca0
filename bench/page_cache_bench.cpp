// Reads every page of a 20 MB enciphered dirvault through the page cache
// and compares the rate with the floor: reading the same bytes once and
// deciphering them, without the cache. The cache path should stay within
// twice the floor's time. It prints both rates, their ratio and the peak
// resident set.
//
// Usage: bench_page_cache_bench [megabytes]   (default 20)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/files/crypt.h"
#include "engine/files/root_key.h"
#include "engine/session/session.h"
#include "engine/files/user_pt.h"
#include "tests/support/post_office_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kValueAt = 8;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Grows dirvault to `pages` pages through the engine, one changed long in
// each page.
bool GrowDirvault(const std::string& directory, std::uint32_t pages) {
  po::Session session(directory, "", 0, 0);
  if (session.OpenPostOffice() != po::err::kOk) return false;
  po::UserPT& dirvault = *session.post_office_table();
  dirvault.BeginUpdate();
  dirvault.WriteLong(0, pages * po::kPageSize);
  for (std::uint32_t p = 2; p < pages; ++p) dirvault.WriteLong(p * po::kPageSize + kValueAt, p);
  dirvault.EndUpdate();
  session.ClosePostOffice();
  return true;
}

// Pages per second through the session's page cache.
double CachePath(const std::string& directory, std::uint32_t pages, std::uint64_t* checksum) {
  po::Session session(directory, "", 0, 0);
  if (session.OpenPostOffice() != po::err::kOk) return 0;
  po::UserPT& dirvault = *session.post_office_table();
  const auto start = Clock::now();
  for (std::uint32_t p = 2; p < pages; ++p) *checksum += dirvault.ReadLong(p * po::kPageSize + kValueAt);
  const double seconds = Seconds(start);
  session.ClosePostOffice();
  return (pages - 2) / seconds;
}

// Pages per second for reading the same bytes in large pieces and
// deciphering them once: no cache, no page check, no transposition.
double Floor(const std::string& directory, std::uint32_t pages, std::uint64_t* checksum) {
  po::Crypt file(nullptr, directory + "/dirvault", &po::RootKeySource());
  if (!file.Open(po::kOpenReadOnly)) return 0;
  constexpr std::uint32_t kChunk = 128 * po::kPageSize;
  std::vector<std::uint8_t> buffer(kChunk);
  const auto start = Clock::now();
  std::uint32_t position = 2 * po::kPageSize;
  file.Seek(static_cast<std::int32_t>(position));
  const std::uint32_t end = pages * po::kPageSize;
  while (position < end) {
    const std::uint32_t n = std::min(kChunk, end - position);
    if (file.File::Read(buffer.data(), n) != n) return 0;
    file.cipher().DecipherAfterRead(buffer.data(), n, position);
    *checksum += buffer[kValueAt];
    position += n;
  }
  const double seconds = Seconds(start);
  file.Close();
  return (pages - 2) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20;
  if (megabytes < 1 || megabytes > 1024) {
    std::fprintf(stderr, "usage: %s [megabytes 1-1024]\n", argv[0]);
    return 2;
  }
  const auto pages = static_cast<std::uint32_t>(megabytes * 2048);
  po::test::TempDir dir;
  po::test::PostOfficeSetup setup;
  setup.root_key = po::test::TestKeyRecord(2, 11);
  po::test::PostOfficeBuilder builder(dir.path(), setup);
  builder.Build();
  std::printf("writing a %ld MB enciphered dirvault (%u pages)...\n", megabytes, pages);
  if (!GrowDirvault(dir.path(), pages)) {
    std::fprintf(stderr, "the post office could not be opened\n");
    return 1;
  }

  std::uint64_t checksum = 0;
  const double floor = Floor(dir.path(), pages, &checksum);
  const double cached = CachePath(dir.path(), pages, &checksum);
  if (floor <= 0 || cached <= 0) {
    std::fprintf(stderr, "a read failed\n");
    return 1;
  }
  std::printf("read and decipher once: %12.0f pages/s\n", floor);
  std::printf("through the page cache: %12.0f pages/s\n", cached);
  std::printf("cache path takes %.2fx the floor's time (goal: at most 2x)%s\n", floor / cached,
              floor / cached <= 2.0 ? "" : "  ** over the goal **");
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident set: %ld KB\n", usage.ru_maxrss);
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(checksum));
  return 0;
}
