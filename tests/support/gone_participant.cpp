/*
 * Finds a public mailing list through the engine under a post-office log-in, then puts a
 * participant into its chain by editing dirvault directly. The session is logged out and deleted
 * before the edit starts. AddGoneParticipant gets the record id from PublicListId and runs
 * InsertInOrder inside EditPagedFile. An insertion has to change the neighbours' links and the
 * list's participant count along with adding the record, or the chain and the count disagree.
 */
#include "tests/support/gone_participant.h"

#include <array>

#include "engine/directory/directory_name.h"
#include "engine/files/file_cipher.h"
#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "engine/lists/participant_record.h"
#include "engine/lists/titled_record.h"
#include "tests/support/page_image.h"

namespace po::test {
namespace {

constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);

}  // namespace

std::uint32_t PublicListId(const std::string& directory, const PostOfficeSetup& office, const std::string& title) {
  Session* session = CreateSession(directory.c_str());
  if (session == nullptr) return 0;
  std::uint32_t id = 0;
  if (LoginSession(session, office.name.c_str(), office.password.c_str()) == err::kOk) {
    OwnedObject lists(OpenObject(session, nullptr, object_type::kPublicLists));
    if (lists != nullptr) id = FindEntry(lists.get(), kTitle, title.c_str(), find_mode::kExact);
    // Closed by hand, since the handle's destructor would run only at the end of the block, after
    // the log-out.
    lists.reset();
    LogoutSession(session);
  }
  DeleteSession(session);
  return id;
}

namespace {

// name_length counts the closing NUL: "Gone, Guy" is stored with length 10 and gives back 9
// characters. Length 0 means there is no name to read.
std::string NameAt(PageImage& image, const ParticipantRecord& record) {
  if (record.name_length == 0) return "";
  const std::uint8_t* bytes = image.At(record.name, record.name_length);
  return std::string(reinterpret_cast<const char*>(bytes), record.name_length - 1u);
}

ParticipantRecord ReadRecord(PageImage& image, DBP id) {
  return ParticipantRecord::Decode(image.At(id, ParticipantRecord::kSize));
}

void WriteRecord(PageImage& image, DBP id, const ParticipantRecord& record) {
  std::array<std::uint8_t, ParticipantRecord::kSize> bytes{};
  record.Encode(bytes.data());
  image.Put(id, bytes.data(), bytes.size());
}

// Links a new record into the chain of the list at `list`, before the first
// participant whose name sorts after it.
void InsertInOrder(PageImage& image, DBP list, const std::string& name, std::uint32_t user_number) {
  const DBP head = list + titled_field::kFirstParticipant;
  DBP link = head;  // the field that will name the new record
  DBP next = image.Long(head);
  while (next != 0) {
    const ParticipantRecord at = ReadRecord(image, next);
    // An equal name does not stop the walk, so the new record goes in after its equals.
    if (CompareNoCase(NameAt(image, at), name) > 0) break;
    link = next + participant_field::kNext;
    next = at.next;
  }
  ParticipantRecord record;
  record.next = next;
  record.user_number = user_number;
  // link is the address of a next field, so taking off that field's offset gives the record
  // holding it. The first participant has no record before it, and its back link names the list's
  // head field instead.
  record.back = link == head ? head : link - participant_field::kNext;
  record.name_length = static_cast<std::uint16_t>(name.size() + 1);
  record.name = image.Store(std::string(name) + '\0');
  const DBP id = image.Allocate(ParticipantRecord::kSize);
  WriteRecord(image, id, record);
  image.SetLong(link, id);
  if (next != 0) {
    ParticipantRecord after = ReadRecord(image, next);
    after.back = id;
    WriteRecord(image, next, after);
  }
  const DBP count = list + titled_field::kParticipantCount;
  image.SetWord(count, static_cast<std::uint16_t>(image.Word(count) + 1));
}

}  // namespace

std::string AddGoneParticipant(const std::string& directory, const PostOfficeSetup& office, const std::string& title,
                               const std::string& last_first_name, std::uint32_t user_number) {
  // 0 also comes back when the session could not be made or the log-in was refused.
  const std::uint32_t list = PublicListId(directory, office, title);
  if (list == 0) return "no public mailing list " + title;
  const FileCipher root = FileCipher::FromKeyRecord(office.root_key);
  EditPagedFile(directory + "/dirvault", &root, office.format_level,
                [&](PageImage& image) { InsertInOrder(image, list, last_first_name, user_number); });
  return "";
}

}  // namespace po::test
