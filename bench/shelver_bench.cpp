// SHELVER /FOLDERS over post offices of 10 folders of 100 and of 1,000
// read messages (a text item each; an archive takes 1,600), on the real
// cipher. For each size it prints the messages archived per second and,
// beside it, the floor: the time to read and decipher once every record
// archived and to write it into an archive file of its folder, as an
// archiver must. Then their ratio and SHELVER's peak resident set. The run
// should grow linearly with the messages and stay within twice the floor.
// A last line times the inbox of 1,000 unread messages, each marked read
// before it is archived: its floor adds, for each message, the page
// rewrites of an update that marks one message read (counted by marking
// one read through the mail engine, on a copy of the post office).
//
//   bench_shelver_bench [messages-per-folder ...]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_office.h"
#include "bench/page_rewrite_floor.h"
#include "bench/tool_run_timer.h"
#include "engine/files/msg_pt.h"
#include "engine/flat/flat_api.h"
#include "engine/session/session.h"
#include "messages/record/head_buf.h"
#include "platform/fault_env.h"
#include "tests/support/list_builder.h"
#include "tests/support/message_poster.h"
#include "tests/support/sample_post_office.h"
#include "tests/support/temp_dir.h"

namespace {

using po::bench::Clock;
using po::bench::SecondsSince;

using po::bench::kReader;
using po::bench::kReaderPassword;
using po::bench::kSender;
using po::bench::kSenderPassword;
constexpr int kFolders = 10;

long g_peak_kb = 0;

using Session = po::bench::LoggedInSession;

std::string FolderTitle(int folder) { return "Folder" + std::to_string(folder); }

// `count` messages from `author` to each of the recipients' containers.
bool Post(const std::string& office, const char* author, const char* password, const std::string& container,
          std::uint32_t kind, int count) {
  Session session(office, author, password);
  if (session.session == nullptr) return false;
  for (int n = 0; n < count; ++n) {
    po::test::MessageToPost plan;
    plan.subject = "Report number " + std::to_string(n);
    plan.items = {{1, "Report", "Figures of the week " + std::to_string(n) + ".\r\n"}};
    plan.recipients = {{container, kind}};
    if (po::test::PostMessage(session.session, plan).error != 0) return false;
  }
  return true;
}

// Reads every record of the containers once through the message
// database's cipher, whole, and writes it into a new file of its
// container in `archives`; the seconds it took.
double TimeFloor(const std::string& office, const std::vector<std::string>& containers,
                 const std::string& archives) {
  Session reader(office, kReader, kReaderPassword);
  if (reader.session == nullptr) return -1;
  struct Place {
    std::int32_t position;
    std::uint32_t total;
    std::size_t container;
  };
  std::vector<Place> places;
  for (std::size_t c = 0; c < containers.size(); ++c) {
    const std::string& container = containers[c];
    for (const po::test::HeldMessage& message : po::test::FolderMessages(reader.session, container)) {
      po::HeadBuf record(reader.session, message.slot, message.sequence);
      if (!record.LoadAll()) return -1;
      const std::uint8_t* header = record.bytes();
      const std::uint32_t total = header[0] | header[1] << 8 | header[2] << 16 | std::uint32_t{header[3]} << 24;
      places.push_back({record.position(), total, c});
    }
  }
  static int run = 0;
  const std::string directory = archives + "/FLOOR" + std::to_string(++run);
  std::filesystem::create_directory(directory);
  std::vector<std::uint8_t> bytes;
  po::MsgPT& file = *reader.session->message_file();
  po::Env* env = po::CurrentEnv();
  std::vector<po::FileHandle> outputs(containers.size(), po::kNoHandle);
  bool written = true;
  const Clock::time_point start = Clock::now();
  for (std::size_t c = 0; c < containers.size(); ++c) {
    written = written && env->CreatePrivateNew(directory + "/" + std::to_string(c), &outputs[c]) == po::kDosOk;
  }
  for (const Place& place : places) {
    bytes.resize(place.total);
    if (!file.Seek(static_cast<std::uint32_t>(place.position)) || file.Read(bytes.data(), place.total) != place.total) {
      written = false;
      break;
    }
    std::uint32_t put = 0;
    written = written && env->Write(outputs[place.container], bytes.data(), place.total, &put) == po::kDosOk &&
              put == place.total;
  }
  for (po::FileHandle output : outputs) {
    if (output != po::kNoHandle) env->Close(output);
  }
  const double seconds = SecondsSince(start);
  return written ? seconds : -1;
}

// The pages an update marking one message read writes: one unread inbox
// message of a copy of the post office is marked read through the mail
// engine under a counting platform layer; 0 when that fails.
int PagesMarkingOneRead(const std::string& office, const std::string& scratch) {
  const std::string copy = scratch + "/MARKCOPY";
  std::filesystem::remove_all(copy);
  std::filesystem::copy(office, copy, std::filesystem::copy_options::recursive);
  Session reader(copy, kReader, kReaderPassword);
  if (reader.session == nullptr) return 0;
  po::FaultEnv counting(po::CurrentEnv());
  po::ScopedEnv use(&counting);
  if (!po::test::MarkNewestRead(reader.session).empty()) return 0;
  return counting.Calls(po::FaultOp::kWrite);
}

// SHELVER on the office with a fresh archive directory each time.
double TimeShelver(const std::string& drive, const std::string& root_key, const std::string& archives,
                   const std::string& job) {
  static int run = 0;
  const std::string directory = "ARCH" + std::to_string(++run);
  std::filesystem::create_directory(archives + "/" + directory);
  return po::bench::TimeToolRunWith(
      "shelver",
      {std::string("/N") + kReader, std::string("/P") + kReaderPassword, "/DB:\\PO", "/ARCHIVE/B:\\" + directory, job},
      {"TWROOTKEY=" + root_key, "LC_ALL=C", "DOSDRIVE_B=" + drive, "TEMP=" + archives}, &g_peak_kb);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> sizes = po::bench::SizesFrom(argc, argv, {100, 1000});

  std::printf("%14s %10s %12s %12s %12s %8s %12s\n", "messages", "build s", "shelver s", "messages/s", "floor s",
              "ratio", "peak RSS KB");
  for (int size : sizes) {
    po::test::TempDir temp;
    const std::string office = temp.File("PO");
    const std::string root_key = temp.File("root.key");
    std::filesystem::create_directory(office);
    const po::test::SamplePostOfficeSetup plan = po::bench::ReaderAndSenderOffice();
    const Clock::time_point build_start = Clock::now();
    const std::string missing = po::test::BuildSamplePostOffice(office, plan, root_key);
    std::vector<std::string> titles;
    for (int f = 0; f < kFolders; ++f) titles.push_back(FolderTitle(f));
    bool built = missing.empty() && po::test::ListBuilder(office, plan.office.name, plan.office.password)
                                            .AddFolders(kReader, kReaderPassword, titles) == 0;
    for (int f = 0; built && f < kFolders; ++f) built = Post(office, kReader, kReaderPassword, titles[f], 256, size);
    const int unread = 1000;
    built = built && Post(office, kSender, kSenderPassword, kReader, 8, unread);
    if (!built) {
      std::fprintf(stderr, "cannot build the post office: %s\n", missing.c_str());
      return 1;
    }
    const double build = SecondsSince(build_start);
    const int total = size * kFolders;
    const po::bench::WorkAndFloor timed =
        po::bench::BestOfFiveInTurns([&] { return TimeShelver(temp.path(), root_key, temp.path(), "/FOLDERS"); },
                                     [&] { return TimeFloor(office, titles, temp.path()); });
    const double archiving = timed.work;
    const double floor = timed.floor;
    if (archiving < 0 || floor < 0) {
      std::fprintf(stderr, "SHELVER or the floor reading failed at %d messages a folder\n", size);
      return 1;
    }
    std::printf("%5d x %6d %10.2f %12.4f %12.0f %12.4f %8.2f %12ld\n", kFolders, size, build, archiving,
                total / archiving, floor, archiving / floor, g_peak_kb);
    if (size == sizes.back()) {
      // Once only: the run marks them read.
      const int pages_per_mark = PagesMarkingOneRead(office, temp.path());
      const double marking = po::bench::TimePagesRewritten(office, plan.office.root_key, pages_per_mark);
      const double floor_inbox = TimeFloor(office, {""}, temp.path()) + unread * marking;
      const double inbox = TimeShelver(temp.path(), root_key, temp.path(), "/FOLDER/inbox");
      if (inbox < 0 || floor_inbox < 0 || pages_per_mark == 0 || marking < 0) {
        std::fprintf(stderr, "SHELVER failed on the unread inbox\n");
        return 1;
      }
      std::printf("%14s %10s %12.4f %12.0f %12.4f %8.2f %12ld\n", "1000 unread", "", inbox, unread / inbox,
                  floor_inbox, inbox / floor_inbox, g_peak_kb);
      std::printf("(marking one message read rewrites %d pages)\n", pages_per_mark);
    }
  }
  return 0;
}
