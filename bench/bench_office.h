#pragma once
// What the benchmarks share: the users they log in as and their sessions,
// their clock, and the post office plan of a reader and a sender on the
// real cipher.

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"

#include "tests/support/sample_post_office.h"

namespace po::bench {

using Clock = std::chrono::steady_clock;

inline constexpr const char* kReader = "Reader, Bench";
inline constexpr const char* kReaderPassword = "ledger";
inline constexpr const char* kSender = "Sender, Bench";
inline constexpr const char* kSenderPassword = "quill";

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The sizes the command line names, else `defaults`.
inline std::vector<int> SizesFrom(int argc, char** argv, std::vector<int> defaults) {
  if (argc <= 1) return defaults;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  return sizes;
}

// A session of the post office in `office`, logged in as `name` (null
// `session` when the log-in fails); logged out and deleted at the end.
struct LoggedInSession {
  po::Session* session = nullptr;
  LoggedInSession(const std::string& office, const char* name, const char* password)
      : session(po::CreateSession(office.c_str())) {
    if (po::LoginSession(session, name, password) != 0) {
      po::DeleteSession(session);
      session = nullptr;
    }
  }
  ~LoggedInSession() {
    if (session != nullptr) {
      po::LogoutSession(session);
      po::DeleteSession(session);
    }
  }
  LoggedInSession(const LoggedInSession&) = delete;
  LoggedInSession& operator=(const LoggedInSession&) = delete;
};

// A post office under a kind-2 root key, with no entry yet.
inline po::test::SamplePostOfficeSetup EmptyBenchOffice() {
  po::test::SamplePostOfficeSetup plan;
  plan.office.root_key = po::test::TestKeyRecord(2, 77);
  return plan;
}

// The same with the reader and the sender as local users.
inline po::test::SamplePostOfficeSetup ReaderAndSenderOffice() {
  po::test::SamplePostOfficeSetup plan = EmptyBenchOffice();
  plan.entries = {{kReader, 'L', "", "benchmark", kReaderPassword}, {kSender, 'L', "", "", kSenderPassword}};
  return plan;
}

}  // namespace po::bench
