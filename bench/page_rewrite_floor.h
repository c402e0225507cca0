#pragma once
// The floor of an update's writes, for the benchmarks: pages of a paged
// database file read and deciphered, then enciphered, written back
// unchanged and read back, as an update writes each page it changed. Every
// paged file's pages cost the same, so dirvault's stand in for a mailbox's.

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "bench/bench_office.h"
#include "engine/files/crypt.h"
#include "engine/files/db_page.h"

namespace po::bench {

// The seconds `pages` such page rewrites in dirvault take, averaged over
// many rounds; negative when the file cannot be read or written.
inline double TimePagesRewritten(const std::string& office, const po::KeyRecord& root_key, int pages) {
  const po::FileCipher root = po::FileCipher::FromKeyRecord(root_key);
  po::Crypt dirvault(nullptr, office + "/dirvault", &root);
  if (!dirvault.Open(po::kOpenReadWrite)) return -1;
  const std::uint32_t in_file = dirvault.Length() / po::DbPage::kSize;
  if (in_file < 3) return -1;
  std::mt19937 random(7);
  std::array<std::uint8_t, po::DbPage::kSize> page{};
  std::array<std::uint8_t, po::DbPage::kSize> written{};
  std::array<std::uint8_t, po::DbPage::kSize> echo{};
  constexpr int kRounds = 200;
  const Clock::time_point start = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < pages; ++i) {
      const auto at = static_cast<std::int32_t>(po::DbPage::PageStart(2 + random() % (in_file - 2)));
      dirvault.Seek(at);
      if (dirvault.ReadScrambled(page.data(), page.size()) != page.size()) return -1;
      dirvault.Seek(at);
      if (dirvault.WriteScrambled(page.size(), page.data(), written.data()) != page.size()) return -1;
      dirvault.Seek(at);
      if (dirvault.File::Read(echo.data(), echo.size()) != echo.size() || echo != written) return -1;
    }
  }
  return SecondsSince(start) / kRounds;
}

}  // namespace po::bench
