/*
 * Builds a post office in a temporary directory, runs the built shelver on it and lets a test read
 * or alter the stored fields directly. The constructor fixes the users and their order, and the
 * numbers that follow from it lead the other methods to mailbox files and directory entries.
 * dirvault is opened with the builder's root source and a mailbox file with the cipher of the
 * opened dirvault, so dirvault comes first wherever a mailbox is touched. Run starts shelver as a
 * process of its own, set up through environment variables, while EngineLogin uses the engine
 * inside the test process on the same files.
 */
#include "tests/archiver/shelver_post_office.h"

#include <filesystem>
#include <stdexcept>

#include "engine/files/crypt.h"
#include "engine/files/db_header.h"
#include "engine/files/root_key.h"
#include "engine/flat/flat_api.h"
#include "tests/support/page_image.h"
#include "tests/support/po_admin_builder.h"

namespace po::archiver {
namespace {

// Has to reach past the long that SetPolicy writes at 54, which ends at byte 58.
constexpr std::size_t kProfileHeadSize = 64;
// These three offsets count from the start of the main record, not of the file. The change date
// fills bytes 54 to 57, the failures 58 and 59, and the flags begin at 60.
constexpr DBP kUserRecordFailures = 58;
constexpr DBP kUserRecordFlags = 60;
constexpr DBP kUserRecordChangeDate = 54;

// Replaces whatever root key the given setup carries, so the cipher kind passed to the constructor
// decides.
test::PostOfficeSetup WithKind(test::PostOfficeSetup setup, std::uint8_t kind) {
  setup.root_key = test::TestKeyRecord(kind, 7);
  return setup;
}

// Stores the low byte first on any machine: 500 is 0x01F4 and becomes F4 01.
void Word(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

ShelverPostOffice::ShelverPostOffice(std::uint8_t cipher_kind, test::PostOfficeSetup setup)
    : builder_(dir_.path(), WithKind(std::move(setup), cipher_kind)) {
  builder_.Build();
  test::PostOfficeAdmin admin(builder_);
  // The order is part of what the tests rely on: Jane as the second has usr00002, and Ellie as the
  // sixth is looked up as number 6. BRANCHNORTH comes before the remote user who belongs to it,
  // and Elena before the alias that names her.
  admin.AddLocalUser("Garcia, Elena", "maple")
      .AddLocalUser("Smith, Jane", "winter42")
      .AddLocalUser("Brown, Robert", "")
      .AddPostOffice("BRANCHNORTH", "N:\\TWDATA")
      .AddRemoteUser("Lindqvist, Anna", "BRANCHNORTH")
      .AddAlias("Ellie", "Garcia, Elena");
  admin.Finish();
  // shelver runs in another process and cannot use the key installed in this one, so it gets the
  // key record as a file, named by TWROOTKEY in Call.
  test::WriteKeyRecordFile(work_.File("root.key"), builder_.setup().root_key);
  std::filesystem::create_directory(work_.File("temp"));
}

// The engine's root key, which Build installed, goes with the post office.
ShelverPostOffice::~ShelverPostOffice() { ClearRootKey(); }

// Builds the path to the policy afresh: the header leads to a new head, the head to a new record,
// and the record holds the four values.
void ShelverPostOffice::SetPolicy(const test::PolicyValues& policy) {
  test::EditPagedFile(builder_.Path("dirvault"), &builder_.root_source(), builder_.setup().format_level,
                      [&](test::PageImage& image) {
                        const DBP head = image.Allocate(kProfileHeadSize);
                        // Overwrites the start of the chain, so a profile set earlier is no longer
                        // reached from the header.
                        image.SetLong(header::kProfileChain, head);
                        // 10 bytes stand before the data and 18 are the data, 28 in all.
                        const DBP record = image.Allocate(10 + 18);
                        image.SetWord(record + 4, 2);
                        // The values are words from byte 2 of the data on. Policy(8, 0, 0, 2)
                        // gives 02 00 08 00 00 00 00 00 there.
                        std::uint8_t* data = image.At(record + 10, 18);
                        Word(data + 2, policy.flags);
                        // The cast keeps the bits of a negative value: -1, which means no minimum,
                        // is stored as 0xFFFF.
                        Word(data + 4, static_cast<std::uint16_t>(policy.min_length_less_one));
                        Word(data + 6, policy.lifetime_days);
                        Word(data + 8, policy.allowed_failures);
                        image.SetLong(head + 54, record);
                      });
}

// The number is padded to five digits, so 2 gives usr00002. 16 bytes are enough for any 32-bit
// number with its sign.
std::string ShelverPostOffice::MailboxPath(std::int32_t number) const {
  char name[16];
  std::snprintf(name, sizeof name, "usr%05d", number);
  return builder_.Path(name);
}

void ShelverPostOffice::SetUserRecord(std::int32_t number, const UserRecordState& state) {
  // Opened just for its cipher, which the mailbox file needs. It has to stay alive until
  // EditPagedFile returns, as that works through a pointer to the cipher.
  Crypt dirvault(nullptr, builder_.Path("dirvault"), &builder_.root_source());
  if (!dirvault.Open(kOpenReadOnly)) throw std::runtime_error("cannot open dirvault");
  test::EditPagedFile(MailboxPath(number), &dirvault.cipher(), builder_.setup().format_level,
                      [&](test::PageImage& image) {
                        // The position of the record is read from the mailbox header, so the
                        // offsets hold wherever the record lies.
                        const DBP record = image.Long(header::kMainRecord);
                        image.SetWord(record + kUserRecordFailures, state.failed_logins);
                        // Changes bit 0 alone: flags of 5 become 4 when the lock is taken off, and
                        // the other bits stay.
                        std::uint8_t* flags = image.At(record + kUserRecordFlags, 1);
                        *flags = static_cast<std::uint8_t>(state.locked ? (*flags | 1) : (*flags & ~1));
                        image.SetLong(record + kUserRecordChangeDate, state.change_date);
                      });
}

// The position counts from the start of the file. SetMailboxWord(kJane, 60, 500) therefore does
// not touch the flags at 60 in the user record, which count from that record.
void ShelverPostOffice::SetMailboxWord(std::int32_t number, std::uint32_t dbp, std::uint16_t value) {
  Crypt dirvault(nullptr, builder_.Path("dirvault"), &builder_.root_source());
  if (!dirvault.Open(kOpenReadOnly)) throw std::runtime_error("cannot open dirvault");
  test::EditPagedFile(MailboxPath(number), &dirvault.cipher(), builder_.setup().format_level,
                      [&](test::PageImage& image) { image.SetWord(dbp, value); });
}

void ShelverPostOffice::SetMailboxLong(std::int32_t number, std::uint32_t dbp, std::uint32_t value) {
  Crypt dirvault(nullptr, builder_.Path("dirvault"), &builder_.root_source());
  if (!dirvault.Open(kOpenReadOnly)) throw std::runtime_error("cannot open dirvault");
  test::EditPagedFile(MailboxPath(number), &dirvault.cipher(), builder_.setup().format_level,
                      [&](test::PageImage& image) { image.SetLong(dbp, value); });
}

std::uint32_t ShelverPostOffice::MailboxLong(std::int32_t number, std::uint32_t dbp) {
  std::uint32_t value = 0;
  ReadMailbox(number, [&](test::PageImage& image) { value = image.Long(dbp); });
  return value;
}

std::uint16_t ShelverPostOffice::MailboxWord(std::int32_t number, std::uint32_t dbp) {
  std::uint16_t value = 0;
  ReadMailbox(number, [&](test::PageImage& image) { value = image.Word(dbp); });
  return value;
}

// Opens dirvault and then the mailbox file for reading and lends the image to the callback. The
// image ends with this call, so callbacks copy out values and keep no pointers. A file that does
// not open throws, so a test cannot go on with made-up zeros.
void ShelverPostOffice::ReadMailbox(std::int32_t number, const std::function<void(test::PageImage&)>& read) {
  Crypt dirvault(nullptr, builder_.Path("dirvault"), &builder_.root_source());
  if (!dirvault.Open(kOpenReadOnly)) throw std::runtime_error("cannot open dirvault");
  Crypt mailbox(nullptr, MailboxPath(number), &dirvault.cipher());
  if (!mailbox.Open(kOpenReadOnly)) throw std::runtime_error("cannot open the mailbox file");
  test::PageImage image(mailbox);
  read(image);
}

// Reads back the same three fields that SetUserRecord writes, so a test can compare the state
// before and after a run.
UserRecordState ShelverPostOffice::UserRecord(std::int32_t number) {
  UserRecordState state;
  ReadMailbox(number, [&](test::PageImage& image) {
    const DBP record = image.Long(header::kMainRecord);
    state.failed_logins = image.Word(record + kUserRecordFailures);
    state.locked = (*image.At(record + kUserRecordFlags, 1) & 1) != 0;
    state.change_date = image.Long(record + kUserRecordChangeDate);
  });
  return state;
}

// Needs no opened Crypt first, unlike the mailbox setters, because dirvault is read with the
// builder's root source itself.
void ShelverPostOffice::SetDirvaultWord(std::uint32_t dbp, std::uint16_t value) {
  test::EditPagedFile(builder_.Path("dirvault"), &builder_.root_source(), builder_.setup().format_level,
                      [&](test::PageImage& image) { image.SetWord(dbp, value); });
}

void ShelverPostOffice::SetDirvaultLong(std::uint32_t dbp, std::uint32_t value) {
  test::EditPagedFile(builder_.Path("dirvault"), &builder_.root_source(), builder_.setup().format_level,
                      [&](test::PageImage& image) { image.SetLong(dbp, value); });
}

void ShelverPostOffice::SetDirvaultByte(std::uint32_t dbp, std::uint8_t value) {
  test::EditPagedFile(builder_.Path("dirvault"), &builder_.root_source(), builder_.setup().format_level,
                      [&](test::PageImage& image) { *image.At(dbp, 1) = value; });
}

std::uint32_t ShelverPostOffice::DirvaultLong(std::uint32_t dbp) {
  Crypt dirvault(nullptr, builder_.Path("dirvault"), &builder_.root_source());
  if (!dirvault.Open(kOpenReadOnly)) throw std::runtime_error("cannot open dirvault");
  test::PageImage image(dirvault);
  return image.Long(dbp);
}

std::uint32_t ShelverPostOffice::EntryOf(std::int32_t number) {
  Crypt dirvault(nullptr, builder_.Path("dirvault"), &builder_.root_source());
  if (!dirvault.Open(kOpenReadOnly)) throw std::runtime_error("cannot open dirvault");
  test::PageImage image(dirvault);
  // The long at 10 in the file gives the first entry, and the first long of each entry gives the
  // next, with 0 at the end. The number stands at 10 within the entry.
  for (DBP entry = image.Long(10); entry != 0; entry = image.Long(entry)) {
    if (static_cast<std::int32_t>(image.Long(entry + 10)) == number) return entry;
  }
  // Also reached for a user whose number a test has overwritten, so the position must be fetched
  // before such a change.
  throw std::runtime_error("no entry of that number");
}

DateStamp ShelverPostOffice::LoginDate(std::int32_t number) {
  // Looked up first, as EntryOf opens dirvault for itself and closes it again.
  const DBP entry = EntryOf(number);
  Crypt dirvault(nullptr, builder_.Path("dirvault"), &builder_.root_source());
  if (!dirvault.Open(kOpenReadOnly)) throw std::runtime_error("cannot open dirvault");
  test::PageImage image(dirvault);
  return DateStamp(image.Long(entry + 14));
}

int ShelverPostOffice::EngineLogin(const std::string& name, const std::string& password) {
  Session* session = CreateSession(dir_.path().c_str());
  // A value of its own, so that a missing session is not taken for the 0 of a successful log-in.
  if (session == nullptr) return -1000;
  const int code = LoginSession(session, name.c_str(), password.c_str());
  // Only a session that was logged in is logged out, but it is deleted either way.
  if (code == 0) LogoutSession(session);
  DeleteSession(session);
  return code;
}

test::ToolCall ShelverPostOffice::Call(const std::vector<std::string>& args, const std::string& input,
                                       std::vector<std::string> env) {
  test::ToolCall call;
  call.program = "shelver";
  call.args = args;
  call.input = input;
  // A directory apart from the post office, so files that shelver leaves in its working directory
  // do not turn up among those being audited.
  call.working_directory = work_.path();
  env.push_back("TEMP=" + work_.File("temp"));
  env.push_back("DOSDRIVE_P=" + dir_.path());
  // The constructor makes no file of this name, so a run does not pick up options from a
  // configuration on the machine.
  env.push_back("TWCONFIG=" + work_.File("no-such.ini"));
  env.push_back("TWROOTKEY=" + work_.File("root.key"));
  call.env = std::move(env);
  return call;
}

test::ToolOutput ShelverPostOffice::Run(const std::vector<std::string>& args, const std::string& input,
                                        std::vector<std::string> env) {
  // The process has ended when this returns, so the files can be read or edited again straight
  // away.
  return test::RunToolProcess(Call(args, input, std::move(env)));
}

bool SameDay(DateStamp a, DateStamp b) {
  // Takes 100 off a year byte of 100 or more, so that 125 and 25 count as the same year, whichever
  // of the two forms a stamp uses.
  auto year = [](DateStamp d) { return d.year_byte() >= 100 ? d.year_byte() - 100 : d.year_byte(); };
  return a.day() == b.day() && a.month() == b.month() && year(a) == year(b);
}

}  // namespace po::archiver
