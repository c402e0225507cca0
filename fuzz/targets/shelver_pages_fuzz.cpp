// SHELVER's own engine reading damaged database pages: the first input
// byte picks the file (even: dirvault, odd: the first user's mailbox
// file), the rest is its page image (see fuzz/support/fuzz_office.h). The
// archiver's file layer opens it and makes the reads the program makes:
// dirvault's level and main record, the password policy, directory entries
// by user number with their names and locations, message positions by
// slot, names through the name index; the mailbox's level, inbox head,
// user record, folders and lists by title. A fatal end ("Database pointer
// out of range." and the like) is an answer; a crash, a hang or a
// sanitizer report is not.

#include <array>
#include <cstdlib>
#include <string>

#include "archiver/cipher/cipher_layer.h"
#include "archiver/directory_names.h"
#include "archiver/files/db_file_object.h"
#include "archiver/files/db_page_cache.h"
#include "archiver/files/fatal_end.h"
#include "archiver/folders.h"
#include "archiver/post_office_opening.h"
#include "archiver/storage/number_lookups.h"
#include "archiver/user_login.h"
#include "fuzz/support/fuzz_office.h"
#include "tests/support/sample_post_office.h"

using namespace po;
using namespace po::archiver;

namespace {

struct QuitCalled {};

void StartEngine() {
  static const KeyRecordBytes root = [] {
    KeyRecordBytes bytes{};
    test::DemoPostOffice().office.root_key.Encode(bytes.data());
    return bytes;
  }();
  ThePageCache().Reset();
  ResetCipherLayer();
  SetReadOnlyAccess(true);
  InstallRootKeyRecord(root);
  SetQuitFunction([](int) {
    AbandonAllDbFiles();
    throw QuitCalled{};
  });
}

bool Open(DbFileObject& file, const std::string& path, std::int32_t number) {
  InitDbFileObject(file);
  file.path = path;
  file.file_number = number;
  return OpenDbFile(file, 0);
}

void ReadDirvault(DbFileObject& dirvault) {
  (void)ReadDbWord(dirvault, kLevelField);
  const Dbp main_record = ReadDbLong(dirvault, kMainRecordField);
  (void)ReadDbWord(dirvault, main_record + kPostOfficeFlags);
  std::array<std::uint8_t, 64> policy{};
  ReadProfile(dirvault, policy, kLoginPolicyType);
  for (std::int32_t number = -1; number <= 12; ++number) {
    const Dbp entry = EntryByNumber(dirvault, number);
    if (entry == 0) continue;
    (void)ReadStoredName(dirvault, entry);
    (void)FormatDirectoryName(dirvault, entry);
    (void)ReadDbWord(dirvault, entry + kEntryFlags);
    const Dbp location = ReadDbLong(dirvault, entry + kEntryLocation);
    if (location != 0) (void)ReadDbLong(dirvault, location + kLocationLinkedNumber);
  }
  for (std::int32_t slot = 0; slot <= 12; ++slot) (void)MessagePosition(dirvault, slot);
  for (const char* name : {"chidi okafor", "Mary Ann Smith", "nobody"}) {
    const std::string key(name);
    (void)FindDirectoryEntryByName(dirvault, key, key.size() + 1);
  }
}

void ReadMailbox(DbFileObject& mailbox) {
  (void)ReadDbWord(mailbox, kLevelField);
  (void)ReadDbLong(mailbox, kInboxHead);
  const Dbp user_record = ReadDbLong(mailbox, kUserRecordField);
  (void)*MapDbOffset(mailbox, user_record + kMailboxFlags);
  for (TitledList list : {TitledList::kFolders, TitledList::kLists}) {
    for (const char* title : {"Inbox", "Sent", "Kept", "nothing"}) (void)FindFolderByTitle(mailbox, list, title);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::FuzzOffice& office = fuzz::FuzzOffice::Get();
  const bool mailbox = (data[0] & 1) != 0;
  if (mailbox) {
    office.WritePagedFile(fuzz::kFirstMailbox, office.dirvault_cipher(), data + 1, size - 1);
  } else {
    office.WritePagedFile(fuzz::kDirvault, office.root_source(), data + 1, size - 1);
  }
  StartEngine();
  {
    DbFileObject dirvault;
    DbFileObject user;
    try {
      if (Open(dirvault, office.directory() + "/dirvault", 0)) {
        ReadDirvault(dirvault);
        if (Open(user, office.directory() + "/" + fuzz::kFirstMailbox, 1)) ReadMailbox(user);
      }
    } catch (const QuitCalled&) {
    }
  }
  SetQuitFunction(nullptr);
  office.Restore();
  return 0;
}
