// Writes the demonstration post office that demo/run lists with SHOWBOOK:
// a handful of local users, remote users, post offices and aliases with
// public and private mailing lists (one public list keeps a participant
// whose directory entry is gone, as GRPAUDIT reports), enciphered (kind 2) under a root key of
// its own. Elena Garcia has a folder "Trash", and two messages of her inbox
// are kept in an archive file beside the post office, for PRUNEBOX.
//
//   write_demo_post_office DIR
//
// makes DIR (when needed), the post office in DIR/TWDATA, its root key
// record in DIR/root.key (mode 0600) and the archive file DIR/GARCIA.TWA. Each run makes a new root key with
// random key bytes, so the post office opens with that key file only.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "engine/files/key_record.h"
#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "tests/support/gone_participant.h"
#include "tests/support/sample_post_office.h"

namespace {

po::KeyRecord RandomKey() {
  po::KeyRecord record;
  record.kind = static_cast<std::uint8_t>(po::CipherKind::kBlockAndKeystream);
  std::random_device random;
  for (auto& byte : record.key) byte = static_cast<std::uint8_t>(random());
  return record;
}

// Writes the 66 bytes of the record to `path`, readable by its owner only.
bool WriteRootKeyFile(const std::string& path, const po::KeyRecord& record) {
  std::array<std::uint8_t, po::KeyRecord::kSize> bytes;
  record.Encode(bytes.data());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && written;
}

constexpr const char* kArchiveOwner = "Garcia, Elena";
constexpr const char* kArchiveOwnerPassword = "maple";
constexpr const char* kArchivedSubjects[] = {"Quarterly figures", "Osaka visit"};

// Gives Elena Garcia her folder "Trash" and archives the messages of
// kArchivedSubjects from her inbox into `archive`; an empty text on
// success, else what failed.
std::string WriteDemoArchive(const std::string& office, const std::string& archive) {
  po::Session* session = po::CreateSession(office.c_str());
  if (session == nullptr || po::LoginSession(session, kArchiveOwner, kArchiveOwnerPassword) != po::err::kOk) {
    po::DeleteSession(session);
    return "cannot log in as " + std::string(kArchiveOwner);
  }
  std::string failed;
  {
    po::OwnedObject folders(po::OpenObject(session, nullptr, po::object_type::kFolders));
    po::OwnedObject inbox(po::OpenObject(session, nullptr, po::object_type::kInbox));
    po::OwnedObject messages(po::OpenObject(session, inbox.get(), po::object_type::kMessages));
    po::OwnedObject kept(po::OpenObject(session, nullptr, po::object_type::kArchive, archive.c_str()));
    if (!folders || po::AddNamedEntry(folders.get(), "Trash") != po::err::kOk) failed = "cannot make the folder Trash";
    if (!messages || !kept) failed = "cannot open the inbox or the archive file";
    for (const char* subject : kArchivedSubjects) {
      if (!failed.empty()) break;
      if (po::FindEntry(messages.get(), po::MakeAttribute(po::kAttrText, 32), subject, po::find_mode::kExact) == 0 ||
          po::AddFromObject(kept.get(), messages.get(), 0, nullptr) != po::err::kOk) {
        failed = "cannot archive \"" + std::string(subject) + "\"";
      }
    }
  }
  po::LogoutSession(session);
  po::DeleteSession(session);
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 1;
  }
  const std::string base = argv[1];
  const std::string office = base + "/TWDATA";
  const std::string key_file = base + "/root.key";
  std::error_code error;
  std::filesystem::remove_all(office, error);
  std::filesystem::create_directories(office, error);
  if (error) {
    std::fprintf(stderr, "cannot make %s: %s\n", office.c_str(), error.message().c_str());
    return 1;
  }
  po::test::SamplePostOfficeSetup setup = po::test::DemoPostOffice();
  setup.office.root_key = RandomKey();
  setup.office.dirvault_key = RandomKey();
  const std::string missing = po::test::BuildSamplePostOffice(office, setup, "");
  if (!missing.empty()) {
    std::fprintf(stderr, "the sample post office cannot be built yet: %s\n", missing.c_str());
    return 1;
  }
  // A participant whose directory entry is gone, for GRPAUDIT to find.
  const std::string gone = po::test::AddGoneParticipant(office, setup.office, "#SALES", "Lindgren, Oskar", 9001);
  if (!gone.empty()) {
    std::fprintf(stderr, "cannot write the participant without an entry: %s\n", gone.c_str());
    return 1;
  }
  const std::string archive = base + "/GARCIA.TWA";
  std::filesystem::remove(archive, error);
  if (const std::string failed = WriteDemoArchive(office, archive); !failed.empty()) {
    std::fprintf(stderr, "cannot write the archive file: %s\n", failed.c_str());
    return 1;
  }
  if (!WriteRootKeyFile(key_file, setup.office.root_key)) {
    std::fprintf(stderr, "cannot write %s: %s\n", key_file.c_str(), std::strerror(errno));
    return 1;
  }
  std::printf("post office in %s, root key record in %s, archive file %s\n", office.c_str(), key_file.c_str(),
              archive.c_str());
  return 0;
}
