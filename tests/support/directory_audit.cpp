/*
 * Checks the directory stored in dirvault by reading its pages directly and comparing every index
 * with the chain of entries. The chain is walked first and becomes the reference; the last-entry
 * field, counts, number table, bitmap, name index and letter index are then each held against it.
 * Inconsistencies are collected as text in the audit's problems, so one run can report many, while
 * a file that cannot be opened throws. Tables and chains count from 1, and a stored position of 0
 * means there is nothing there.
 */
#include "tests/support/directory_audit.h"

#include <map>
#include <optional>
#include <stdexcept>

#include "engine/files/crypt.h"
#include "engine/files/db_header.h"
#include "engine/storage/name_hash.h"
#include "tests/support/page_image.h"
#include "tests/support/post_office_builder.h"

namespace po::test {
namespace {

constexpr DBP kHeadLink = 10;
constexpr std::uint32_t kBlockEntries = 16;

std::string Hex(DBP dbp) { return std::to_string(dbp); }

// A directory of one post office, read from its pages.
class Reader {
 public:
  explicit Reader(PageImage& image) : image_(image) {}

  std::uint32_t Long(DBP at) { return image_.Long(at); }
  std::uint16_t Word(DBP at) { return image_.Word(at); }
  std::string Bytes(DBP at, std::size_t n) {
    if (n == 0) return {};
    const std::uint8_t* p = image_.At(at, n);
    return std::string(reinterpret_cast<const char*>(p), n);
  }

  // Entry n of the chain of 16-entry blocks hanging from `link`; 0 when a
  // block is missing.
  DBP ChainEntry(DBP link, std::uint32_t size, std::uint32_t n) {
    // A block is a 4-byte link to the next block followed by 16 entries. With size 4, entry 18
    // skips one block, becomes entry 2 and lies at block + 8. As the link is the block's first
    // field, the block's own position serves as the next link. The guard ends the walk when
    // damaged links form a loop.
    for (int guard = 0; guard < 100000; ++guard) {
      const DBP block = Long(link);
      if (block == 0) return 0;
      if (n <= kBlockEntries) return block + 4 + (n - 1) * size;
      n -= kBlockEntries;
      link = block;
    }
    return 0;
  }
  // Two levels of chains: entry 20 is found through first-level entry 2, as entry 4 of the chain
  // hanging from it. n must be at least 1, because n - 1 would wrap around at 0.
  DBP TableEntry(DBP root, std::uint32_t size, std::uint32_t n) {
    const DBP level1 = ChainEntry(root, 4, (n - 1) / kBlockEntries + 1);
    return level1 == 0 ? 0 : ChainEntry(level1, size, (n - 1) % kBlockEntries + 1);
  }

 private:
  PageImage& image_;
};

// A stored name holds its parts separated by zero bytes: "Okafor", zero, "Chidi" gives "Okafor,
// Chidi". Whatever follows a second zero is dropped, and a name with one part comes out without a
// comma.
std::string LastFirst(const std::string& stored) {
  const std::size_t zero = stored.find('\0');
  if (zero == std::string::npos) return stored;
  const std::string first = stored.substr(0, zero);
  std::string second = stored.substr(zero + 1);
  second = second.substr(0, second.find('\0'));
  return second.empty() ? first : first + ", " + second;
}

// The same stored name as "Chidi Okafor", the form the name index hashes.
std::string FirstLast(const std::string& stored) {
  const std::size_t zero = stored.find('\0');
  const std::string first = stored.substr(0, zero);
  std::string second = zero == std::string::npos ? std::string() : stored.substr(zero + 1);
  second = second.substr(0, second.find('\0'));
  return second.empty() ? first : second + " " + first;
}

unsigned char Upper(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

// Compares the stored bytes, ignoring the case of a to z. The zero between the parts sorts below
// every letter, so "Brown", zero, "Robert" comes before "Browne". Equal names sort before each
// other in neither direction, so the chain check reports two in a row as out of order.
bool SortsBefore(const std::string& a, const std::string& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]);
  }
  return a.size() < b.size();
}

// A to Z give 0 to 25 and anything above Z gives 26. Characters below A, such as digits, blanks
// and the comma, give -1, which matches no slot, so a name stops counting at the first of them.
int SlotOf(char c) {
  const unsigned char u = Upper(c);
  if (u < 'A') return -1;
  return u > 'Z' ? 26 : u - 'A';
}

// The raw name is kept beside the entry because the sort order and the hash need the
// zero-separated parts, which the readable name no longer shows.
struct Walked {
  AuditedEntry entry;
  std::string stored;
};

// A node has 27 slots of 8 bytes: the child node first, then the link to the first entry whose
// name starts with the letters on the path. Under the path for O (14), slot 10 stands for K and
// must name the first entry in the chain beginning "OK", such as "Okafor, Chidi". When no name
// matches, the link must be 0. The depth limit ends the descent if damaged child links form a
// loop.
void CheckLetterNode(Reader& reader, DBP node, const std::vector<int>& path, const std::vector<Walked>& chain,
                     DirectoryAudit& audit, int depth) {
  if (depth > 8) return;
  for (int s = 0; s < 27; ++s) {
    std::vector<int> here = path;
    here.push_back(s);
    DBP expected = 0;
    for (const Walked& w : chain) {
      const std::string text = w.entry.name;
      bool match = text.size() >= here.size();
      for (std::size_t i = 0; match && i < here.size(); ++i) match = SlotOf(text[i]) == here[i];
      if (match) {
        expected = w.entry.dbp;
        break;
      }
    }
    const DBP link = reader.Long(node + 8 * s + 4);
    if (link != expected) {
      audit.problems.push_back("letter index slot " + std::to_string(s) + " at depth " + std::to_string(depth) +
                               " names " + Hex(link) + " instead of " + Hex(expected));
    }
    const DBP child = reader.Long(node + 8 * s);
    if (child != 0) CheckLetterNode(reader, child, here, chain, audit, depth + 1);
  }
}

}  // namespace

std::vector<std::string> DirectoryAudit::Names() const {
  std::vector<std::string> names;
  for (const AuditedEntry& e : entries) names.push_back(e.name);
  return names;
}

const AuditedEntry* DirectoryAudit::Find(const std::string& name) const {
  for (const AuditedEntry& e : entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

DirectoryAudit AuditDirectory(const PostOfficeBuilder& builder) {
  return AuditDirectory(builder.directory(), builder.root_source());
}

DirectoryAudit AuditDirectory(const std::string& directory, const FileCipher& root_source) {
  Crypt file(nullptr, directory + "/dirvault", &root_source);
  if (!file.Open(kOpenReadOnly)) throw std::runtime_error("cannot open dirvault");
  // The image has to be taken while the file is open; everything after this reads from the image.
  PageImage image(file);
  file.Close();
  Reader reader(image);
  DirectoryAudit audit;
  auto problem = [&audit](const std::string& text) { audit.problems.push_back(text); };

  // The chain.
  std::vector<Walked> chain;
  // The first entry's back link must hold this fixed position rather than 0; each later one must
  // hold the position of the entry before it.
  DBP previous = kHeadLink;
  std::size_t remote = 0;
  std::size_t post_offices = 0;
  for (DBP at = reader.Long(header::kFirstEntry); at != 0 && chain.size() < 100000;) {
    Walked w;
    w.entry.dbp = at;
    // An entry holds the next link at 0, the name's length at 4 and its position at 6, the number
    // at 10, the flags at 28 and the back link at 34.
    w.stored = reader.Bytes(reader.Long(at + 6), reader.Word(at + 4));
    w.entry.name = LastFirst(w.stored);
    w.entry.number = static_cast<std::int32_t>(reader.Long(at + 10));
    w.entry.flags = reader.Word(at + 28);
    if (reader.Long(at + 34) != previous) problem(w.entry.name + ": back link " + Hex(reader.Long(at + 34)));
    if ((w.entry.flags & 0x2000) != 0) problem(w.entry.name + ": deleted entry in the chain");
    if (!chain.empty() && !SortsBefore(chain.back().stored, w.stored)) problem(w.entry.name + ": out of order");
    for (const Walked& seen : chain) {
      if (seen.entry.dbp == at) {
        problem(w.entry.name + ": the chain loops");
        // Ends the walk before the repeated entry is added, so the counts below see each entry
        // once.
        at = 0;
      }
    }
    if (at == 0) break;
    if ((w.entry.flags & 0x0001) != 0) ++remote;
    if ((w.entry.flags & 0x0002) != 0) ++post_offices;
    chain.push_back(w);
    previous = at;
    at = reader.Long(at);
  }
  for (const Walked& w : chain) audit.entries.push_back(w.entry);

  const DBP record = reader.Long(header::kMainRecord);
  const DBP last = chain.empty() ? 0 : chain.back().entry.dbp;
  if (reader.Long(record) != last) problem("last entry field " + Hex(reader.Long(record)) + " is not " + Hex(last));

  // The counts.
  const std::uint64_t entries = reader.Word(header::kEntryCount) + std::uint64_t{reader.Long(record + 78)};
  const std::uint64_t remotes = reader.Word(header::kRemoteCount) + std::uint64_t{reader.Long(record + 82)};
  if (entries != chain.size()) problem("entry count " + std::to_string(entries));
  if (remotes != remote) problem("remote count " + std::to_string(remotes));
  if (reader.Word(header::kPostOfficeCount) != post_offices) problem("post office count");

  // Numbers: the entry-number table and the bitmap.
  for (const Walked& w : chain) {
    const auto n = static_cast<std::uint32_t>(w.entry.number);
    if (n == 0) {
      problem(w.entry.name + ": no user number");
      continue;
    }
    const DBP slot = reader.TableEntry(header::kEntryNumberTable, 4, n);
    if (slot == 0 || reader.Long(slot) != w.entry.dbp) problem(w.entry.name + ": not in the entry-number table");
    // User 13 is bit 12 of word 1, and user 33 is bit 0 of word 2. A number of 0 was skipped above
    // because n - 1 would wrap.
    const DBP word = reader.TableEntry(header::kUserBitmap, 4, (n - 1) / 32 + 1);
    if (word == 0 || (reader.Long(word) & (1u << ((n - 1) % 32))) == 0) problem(w.entry.name + ": bit clear");
  }

  // The name index: every entry of the chain in exactly one slot, in the
  // bucket of its hash; no slot for anything else.
  const std::uint16_t buckets = reader.Word(header::kNameBucketCount);
  std::map<DBP, int> filed;
  for (std::uint32_t b = 1; b <= buckets; ++b) {
    // A bucket is itself the root of a two-level table, followed at 4 by the number of slots in
    // use. Each slot holds the hash in 2 bytes and then the entry's position.
    const DBP bucket = reader.TableEntry(header::kNameBucketTable, 8, b);
    if (bucket == 0) continue;
    const std::uint32_t used = reader.Long(bucket + 4);
    for (std::uint32_t i = 1; i <= used; ++i) {
      const DBP slot = reader.TableEntry(bucket, 6, i);
      if (slot == 0) {
        problem("bucket " + std::to_string(b) + " lacks slot " + std::to_string(i));
        break;
      }
      const DBP entry = reader.Long(slot + 2);
      // A slot emptied within the used range is allowed and is not counted.
      if (entry == 0) continue;
      const Walked* w = nullptr;
      for (const Walked& c : chain) {
        if (c.entry.dbp == entry) w = &c;
      }
      if (w == nullptr) {
        problem("a name index slot names " + Hex(entry) + ", which is not in the chain");
        continue;
      }
      const std::uint16_t hash = NameHash(FirstLast(w->stored));
      // Both the stored hash and the bucket must agree with the name: with 7 buckets a hash of 100
      // belongs in bucket 3.
      if (reader.Word(slot) != hash || static_cast<std::uint32_t>(hash % buckets + 1) != b) problem(w->entry.name + ": filed under a wrong hash");
      ++filed[entry];
    }
  }
  if (buckets != 0) {
    for (const Walked& w : chain) {
      // An entry no slot named reads as 0 here, so missing and doubly filed entries are both
      // caught.
      if (filed[w.entry.dbp] != 1) problem(w.entry.name + ": filed " + std::to_string(filed[w.entry.dbp]) + " times");
    }
  }

  // The letter index: each first-entry link names the first entry in name
  // order under its path.
  if (const DBP root = reader.Long(header::kLetterIndexRoot); root != 0) {
    CheckLetterNode(reader, root, {}, chain, audit, 0);
  }
  return audit;
}

}  // namespace po::test
