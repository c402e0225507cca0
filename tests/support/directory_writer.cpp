/*
 * Composes a directory in a page image of dirvault, then creates the mailbox files. The setters
 * only collect values; Write does the work in passes over one sorted list. Numbers are settled
 * first, then each entry gets its position, and only then can the chain, the number table and both
 * indexes refer to it. The image goes to dirvault in one Save, and the mailbox files follow, using
 * the cipher of the still open dirvault.
 */
#include "tests/support/directory_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "engine/files/block_crc.h"
#include "engine/files/crypt.h"
#include "engine/files/db_header.h"
#include "engine/storage/new_mailbox.h"
#include "engine/files/stored_password.h"
#include "tests/support/page_image.h"

namespace po::test {
namespace {

// Stored-format constants, spelled out here rather than taken from the
// engine, so that the writer stays an independent reading of the format.
constexpr std::size_t kEntrySize = 38;
constexpr std::size_t kLocationSize = 22;
// One slot for each of A to Z and one for all bytes above Z; a slot holds the child node at +0 and
// the first matching entry at +4.
constexpr std::size_t kLetterNodeSize = 27 * 8;
constexpr std::size_t kBucketSize = 8;
constexpr std::size_t kSlotSize = 6;
constexpr std::size_t kProfileHeadSize = 64;
// Position of the header's link to the first entry; the first entry's back link holds this same
// value instead of 0.
constexpr DBP kHeadLink = 10;
constexpr std::uint16_t kRemote = 0x0001;
constexpr std::uint16_t kPostOffice = 0x0002;
constexpr std::uint16_t kHasLocation = 0x0004;
constexpr std::uint16_t kViaHub = 0x0008;
constexpr std::uint16_t kAlias = 0x0040;
constexpr std::uint16_t kNoMailbox = 0x8000;
constexpr std::uint16_t kOpenReadWriteMode = 0x42;

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// "Smith, John" -> "Smith\0John\0"; "HQ" -> "HQ\0".
std::string StoredForm(const std::string& typed) {
  // Only the first comma splits the name, and blanks around either part are dropped. "Smith," has
  // no first name left and is stored like "Smith".
  std::size_t comma = typed.find(',');
  if (comma == std::string::npos) return Trim(typed) + '\0';
  std::string first = Trim(typed.substr(comma + 1));
  std::string stored = Trim(typed.substr(0, comma)) + '\0';
  if (!first.empty()) stored += first + '\0';
  return stored;
}

// Relies on the terminators StoredForm adds: in "Smith\0John\0" the first zero is at 5 of 11
// bytes, so the 4 bytes from 6 on give "John Smith". A one-part name comes back without its
// terminator.
std::string FirstLast(const std::string& stored) {
  std::size_t zero = stored.find('\0');
  if (zero + 1 >= stored.size()) return stored.substr(0, zero);
  return stored.substr(zero + 1, stored.size() - zero - 2) + " " + stored.substr(0, zero);
}

unsigned char Upper(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 32) : u;
}

// The directory's name order: bytes upper-cased, unsigned, a name that is
// a prefix of another first.
bool SortsBefore(const std::string& a, const std::string& b) {
  // The terminators take part in the comparison, so "Smith\0John\0" comes before "Smithson\0": the
  // zero is lower than the "s".
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Upper(x) < Upper(y); });
}

std::uint16_t HashOf(const std::string& text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(Upper(c));
  return Crc16Ccitt(reinterpret_cast<const std::uint8_t*>(upper.data()), upper.size());
}

// Gives 0 to 25 for a letter in either case, 26 for bytes above Z, and -1 for bytes below A, such
// as digits, blanks and the terminator, which have no slot.
int IndexSlot(char c) {
  unsigned char u = Upper(c);
  if (u < 'A') return -1;
  return u > 'Z' ? 26 : u - 'A';
}

void WriteStoredPassword(PageImage& image, Crypt& file, const std::optional<std::string>& password) {
  if (!password) return;  // none stored: DBP 0, length word 0
  if (password->empty()) {
    image.SetWord(header::kPasswordLength, 1);
    return;
  }
  StoredPassword form{};
  // Longer passwords are cut so that the zeroed form keeps a final zero byte. The length word
  // counts that byte: "pw" is stored with 3, which also keeps the empty password's 1 distinct.
  std::size_t n = std::min(password->size(), kStoredPasswordSize - 1);
  std::memcpy(form.data(), password->data(), n);
  file.MakeStoredPassword(form);
  DBP at = image.Allocate(kStoredPasswordSize);
  image.Put(at, form.data(), form.size());
  image.SetWord(header::kPasswordLength, static_cast<std::uint16_t>(n + 1));
  image.SetLong(header::kPassword, at);
}

// A profile chain of a head record (type 0) and the given records.
void WriteProfileChain(PageImage& image, const std::vector<std::pair<int, std::vector<std::uint8_t>>>& records) {
  if (records.empty()) return;
  DBP head = image.Allocate(kProfileHeadSize);
  image.SetLong(header::kProfileChain, head);
  // The head record keeps its link to the first record at +54, while every later record keeps its
  // next link at +0; moving `link` along hides the difference. Data starts at +10 and its space is
  // rounded up to an even size, so 5 bytes take 6.
  DBP link = head + 54;
  for (const auto& [type, data] : records) {
    DBP record = image.Allocate(10 + ((data.size() + 1) & ~std::size_t{1}));
    image.SetWord(record + 4, static_cast<std::uint16_t>(type));
    image.Put(record + 10, data.data(), data.size());
    image.SetLong(link, record);
    link = record;
  }
}

// Words are stored low byte first. A min_length_less_one of -1 becomes 0xFFFF, and bytes not set
// here stay zero.
std::vector<std::uint8_t> PolicyBytes(const PolicyValues& p) {
  std::vector<std::uint8_t> data(18, 0);
  auto word = [&](std::size_t at, std::uint16_t v) {
    data[at] = static_cast<std::uint8_t>(v);
    data[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  word(2, p.flags);
  word(4, static_cast<std::uint16_t>(p.min_length_less_one));
  word(6, p.lifetime_days);
  word(8, p.allowed_failures);
  return data;
}

}  // namespace

// An entry on its way through Write; `dbp` stays 0 until the entry pass allocates its record, and
// the later passes link by it.
struct DirectoryWriter::Pending {
  EntryValues plan;
  std::string stored;
  DBP dbp = 0;
};

// Keeps only a reference, so the builder must outlive the writer.
DirectoryWriter::DirectoryWriter(const PostOfficeBuilder& builder) : builder_(builder) {}

DirectoryWriter& DirectoryWriter::Add(EntryValues entry) {
  entries_.push_back(std::move(entry));
  return *this;
}

DirectoryWriter& DirectoryWriter::Policy(const PolicyValues& policy) {
  policy_ = policy;
  return *this;
}

DirectoryWriter& DirectoryWriter::MessageOptions(std::uint16_t word) {
  message_options_ = word;
  return *this;
}

DirectoryWriter& DirectoryWriter::Administrator(std::int32_t number) {
  administrator_ = number;
  return *this;
}

DirectoryWriter& DirectoryWriter::Buckets(std::uint16_t count) {
  // Write takes the hash modulo this count, so 0 would divide by zero.
  if (count == 0) throw std::invalid_argument("a name index needs at least one bucket");
  buckets_ = count;
  return *this;
}

DirectoryWriter& DirectoryWriter::LetterIndex(bool on) {
  letter_index_ = on;
  return *this;
}

// Collects the numbers given explicitly before handing out any, so a free number cannot collide
// with one given further on. Numbers follow the order of Add, not of names: 0, 2, 0 becomes 1, 2,
// 3.
void DirectoryWriter::AssignNumbers() {
  std::vector<std::int32_t> taken;
  for (const EntryValues& e : entries_) {
    if (e.number != 0) taken.push_back(e.number);
  }
  std::int32_t next = 1;
  for (EntryValues& e : entries_) {
    if (e.number != 0) continue;
    while (std::find(taken.begin(), taken.end(), next) != taken.end()) ++next;
    e.number = next;
    taken.push_back(next++);
  }
}

std::string DirectoryWriter::MailboxPath(std::int32_t number) const {
  char name[16];
  if (number < 100000) {
    std::snprintf(name, sizeof name, "usr%05d", number);
  } else {
    // The offset makes 100000 into 0xA0000, so names go on from usr99999 to usrA0000 and cannot
    // meet a decimal one. Five hex digits last up to number 493215.
    std::snprintf(name, sizeof name, "usr%05X", number + 0x87960);
  }
  return builder_.Path(name);
}

void DirectoryWriter::Write() {
  AssignNumbers();
  std::vector<Pending> pending;
  for (EntryValues& e : entries_) {
    // Flags are completed before the entry is copied into `pending`, because the location pass and
    // the choice of mailbox files both go by the copy's flags.
    if ((e.flags & (kAlias | kViaHub)) != 0) e.flags |= kNoMailbox;
    if (!e.address.empty() || e.linked_number != 0) e.flags |= kHasLocation;
    pending.push_back(Pending{e, StoredForm(e.name), 0});
  }
  // Every later pass runs in this order, and the letter index depends on it. Entries with equal
  // names keep the order in which they were added.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Pending& a, const Pending& b) { return SortsBefore(a.stored, b.stored); });

  Crypt dirvault(nullptr, builder_.Path("dirvault"), &builder_.root_source());
  if (!dirvault.Open(kOpenReadWriteMode)) throw std::runtime_error("cannot open dirvault");
  PageImage image(dirvault);
  const std::uint16_t level = image.Word(header::kFormatLevel);

  // The entries and what hangs from them.
  for (Pending& p : pending) {
    // The links at +0 and +34 wait for the chain pass, since the neighbours have no position yet.
    // Name and comment lengths include their terminators, so "Smith\0John\0" counts 11.
    p.dbp = image.Allocate(kEntrySize);
    DBP name = image.Store(p.stored);
    image.SetWord(p.dbp + 4, static_cast<std::uint16_t>(p.stored.size()));
    image.SetLong(p.dbp + 6, name);
    image.SetLong(p.dbp + 10, static_cast<std::uint32_t>(p.plan.number));
    p.plan.login_date.Encode(image.At(p.dbp + 14, 4));
    p.plan.login_time.Encode(image.At(p.dbp + 18, 4));
    if (!p.plan.comment.empty()) {
      image.SetWord(p.dbp + 22, static_cast<std::uint16_t>(p.plan.comment.size() + 1));
      image.SetLong(p.dbp + 24, image.Store(p.plan.comment + '\0'));
    }
    image.SetWord(p.dbp + 28, p.plan.flags);
    if ((p.plan.flags & kHasLocation) != 0) {
      DBP location = image.Allocate(kLocationSize);
      if (!p.plan.address.empty()) {
        image.SetWord(location, static_cast<std::uint16_t>(p.plan.address.size() + 1));
        image.SetLong(location + 2, image.Store(p.plan.address + '\0'));
      }
      image.SetLong(location + 6, static_cast<std::uint32_t>(p.plan.linked_number));
      image.SetLong(p.dbp + 30, location);
    }
    written_[p.plan.name] = WrittenEntry{p.dbp, p.plan.number};
  }

  // The name chain.
  DBP previous = kHeadLink;
  // An entry's next link is at +0, so `previous` serves as the place to write for the header and
  // for entries alike. With entries at 2000 and 2100, the long at 10 gets 2000, the one at 2000
  // gets 2100, and the back links are 10 and 2000.
  for (const Pending& p : pending) {
    image.SetLong(previous, p.dbp);  // the header's head link or the predecessor's next
    image.SetLong(p.dbp + 34, previous);
    previous = p.dbp;
  }
  DBP record = image.Long(header::kMainRecord);
  image.SetLong(record + 0, pending.empty() ? 0 : pending.back().dbp);

  // Counts: below 65,536 in the header word, the rest in the record.
  auto set_count = [&](DBP word, DBP above, std::uint32_t total) {
    // A total of 70000 is stored as 65535 in the header and 4465 in the record; readers add the
    // two.
    image.SetWord(word, static_cast<std::uint16_t>(std::min<std::uint32_t>(total, 65535)));
    image.SetLong(record + above, total > 65535 ? total - 65535 : 0);
  };
  std::uint32_t remote = 0;
  std::uint16_t offices = 0;
  for (const Pending& p : pending) {
    if ((p.plan.flags & kRemote) != 0) ++remote;
    if ((p.plan.flags & kPostOffice) != 0) ++offices;
  }
  set_count(header::kEntryCount, 78, static_cast<std::uint32_t>(pending.size()));
  set_count(header::kRemoteCount, 82, remote);
  image.SetWord(header::kPostOfficeCount, offices);

  // Entry numbers and the user-number bitmap.
  for (const Pending& p : pending) {
    image.SetLong(image.TableEntry(header::kEntryNumberTable, 4, p.plan.number), p.dbp);
    // Table elements count from 1 but bits from 0: number 32 is bit 31 of word 1, and 33 is bit 0
    // of word 2. The word is read back first because up to 32 users share it.
    DBP word = image.TableEntry(header::kUserBitmap, 4, (p.plan.number - 1) / 32 + 1);
    image.SetLong(word, image.Long(word) | (1u << ((p.plan.number - 1) % 32)));
  }

  // The hashed name index.
  image.SetWord(header::kNameBucketCount, buckets_);
  for (const Pending& p : pending) {
    // The index hashes the upper-cased "John Smith" form, although the chain is sorted by last
    // name. With 7 buckets a hash of 100 falls in bucket 100 % 7 + 1 = 3.
    std::uint16_t hash = HashOf(FirstLast(p.stored));
    DBP bucket = image.TableEntry(header::kNameBucketTable, kBucketSize, hash % buckets_ + 1);
    std::uint32_t used = image.Long(bucket + 4) + 1;
    // Each bucket is itself the root of a slot table, with its used count at +4. Slots also count
    // from 1, so the new count is the new slot's number.
    DBP slot = image.TableEntry(bucket, kSlotSize, static_cast<std::int32_t>(used));
    image.SetWord(slot, hash);
    image.SetLong(slot + 2, p.dbp);
    image.SetLong(bucket + 4, used);
  }

  // A letter index of two levels: the first entry of each first letter,
  // and below each letter the first entry of each second letter.
  if (letter_index_ && !pending.empty()) {
    DBP root = image.Allocate(kLetterNodeSize);
    image.SetLong(header::kLetterIndexRoot, root);
    for (const Pending& p : pending) {
      int s0 = IndexSlot(p.stored[0]);
      if (s0 < 0) continue;
      DBP slot0 = root + 8 * s0;
      // Entries arrive in name order, so whichever finds the slot empty is the first for that
      // letter. Adams, Allen, Baker give A to Adams and B to Baker, and below A, D to Adams and L
      // to Allen.
      if (image.Long(slot0 + 4) == 0) image.SetLong(slot0 + 4, p.dbp);
      // The slot for bytes above Z gets no child node. A one-letter name stops a little further
      // on, as its second byte is the terminator.
      if (s0 == 26 || p.stored.size() < 2) continue;
      int s1 = IndexSlot(p.stored[1]);
      if (s1 < 0) continue;
      if (image.Long(slot0) == 0) image.SetLong(slot0, image.Allocate(kLetterNodeSize));
      DBP slot1 = image.Long(slot0) + 8 * s1;
      if (image.Long(slot1 + 4) == 0) image.SetLong(slot1 + 4, p.dbp);
    }
  }

  image.SetLong(header::kAdministrator, static_cast<std::uint32_t>(administrator_));
  std::vector<std::pair<int, std::vector<std::uint8_t>>> profiles;
  if (policy_) profiles.emplace_back(2, PolicyBytes(*policy_));
  if (message_options_) {
    std::vector<std::uint8_t> options(14, 0);
    options[4] = static_cast<std::uint8_t>(*message_options_);
    options[5] = static_cast<std::uint8_t>(*message_options_ >> 8);
    profiles.emplace_back(3, options);
  }
  WriteProfileChain(image, profiles);
  image.Save(dirvault, level);

  // The mailbox files take dirvault's cipher as their context, so dirvault is closed only after
  // this loop.
  for (const Pending& p : pending) {
    if ((p.plan.flags & kNoMailbox) == 0) WriteMailbox(p, dirvault.cipher());
  }
  dirvault.Close();
}

void DirectoryWriter::WriteMailbox(const Pending& entry, const FileCipher& dirvault_context) const {
  const EntryValues& plan = entry.plan;
  Crypt file(nullptr, MailboxPath(plan.number), &dirvault_context);
  if (!file.Create()) throw std::runtime_error("cannot create " + file.Name());
  // The key is set and its header written before the image is saved into the file.
  file.KeyFromSource();
  if (!file.WriteNewKeyHeader()) throw std::runtime_error("cannot write key header of " + file.Name());

  const std::uint16_t level = builder_.setup().format_level;
  PageImage image(NewMailboxLayout::Page0(level));
  // The blank layout already has a user record; only its fields at +54, +58 and +60 are filled in,
  // the ones DirectoryFixture reads back.
  DBP user = image.Long(header::kMainRecord);
  DateStamp changed = plan.password_changed.value_or(Today());
  changed.Encode(image.At(user + 54, 4));
  image.SetWord(user + 58, plan.failed_logins);
  *image.At(user + 60, 1) = plan.locked_out ? 1 : 0;
  WriteStoredPassword(image, file, plan.password);
  if (plan.mailbox_policy_lifetime) {
    // Only the lifetime is set; the other fields keep the defaults of PolicyValues, so no password
    // is required by this record.
    PolicyValues p;
    p.lifetime_days = *plan.mailbox_policy_lifetime;
    WriteProfileChain(image, {{2, PolicyBytes(p)}});
  }
  image.Save(file, level);
  if (!file.Close()) throw std::runtime_error("cannot close " + file.Name());
}

}  // namespace po::test
