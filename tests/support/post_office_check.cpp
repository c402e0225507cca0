/*
 * Checks a stored post office by rebuilding its bookkeeping from the records themselves and
 * comparing the two. Checker first collects the user numbers from the directory and the live
 * records of the message store, then walks the mailboxes and boards, counting how often each live
 * record is named, and last compares those counts with the stored ones. Findings fall into three
 * lists: faults for broken structure, counters for totals that disagree, and leaks for space or
 * references left behind. Files are opened read-only, and damage is reported as a finding instead
 * of being thrown to the caller.
 */
#include "tests/support/post_office_check.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "engine/base/byte_order.h"
#include "engine/files/crypt.h"
#include "engine/files/db_header.h"
#include "engine/files/msg_pt.h"
#include "messages/record/msg_record_header.h"
#include "tests/support/directory_audit.h"
#include "tests/support/page_image.h"
#include "tests/support/post_office_builder.h"

namespace po::test {
namespace {

// TitledRecord fields of folders, the inbox and boards.
constexpr DBP kTitledNext = 0;
constexpr DBP kTitledMessages = 16;   // 16-bit
constexpr DBP kTitledFirstLink = 18;  // folders: first link; boards: index root
// Boards share the layout of folders but use this field differently, so CheckBoard reads the last
// message number through the same constant.
constexpr DBP kTitledUnread = 22;     // 16-bit; boards: last message number
constexpr DBP kTitledReadPointers = 24;
constexpr DBP kTitledFlags = 28;  // 16-bit
constexpr DBP kTitledBack = 30;
// Only containers with this flag add to the totals in the mailbox's main record.
constexpr std::uint16_t kCountedInTotals = 0x0004;
// Main record totals (of counted containers).
constexpr DBP kMessageTotal = 36;
constexpr DBP kUnreadTotal = 40;

// MessageLink fields.
constexpr DBP kLinkNext = 0;
constexpr DBP kLinkSlot = 4;
constexpr DBP kLinkFlags = 8;  // 16-bit
constexpr DBP kLinkSequence = 10;
// Holds the position of the link field that points here. For the first link that is the
// container's own first-link field; for later ones it is the previous link, whose next field is at
// offset 0.
constexpr DBP kLinkBack = 14;
constexpr std::uint16_t kLinkRead = 0x0001;
constexpr std::uint16_t kLinkDeleted = 0x8000;

constexpr std::uint32_t kBlockEntries = 16;
// Upper bound for walks and scans over stored data, so that a damaged chain or count cannot keep
// the check running without end.
constexpr std::size_t kWalkLimit = 1'000'000;

// Thrown when stored data cannot be followed any further. Inside a mailbox it costs only the rest
// of that mailbox; anywhere else it ends the run.
struct Unreadable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A paged file read whole, every access checked against its length.
class StoredFile {
 public:
  // The cipher is kept after the file is closed, because dirvault's cipher is the key source for
  // opening msgvault and the mailboxes.
  StoredFile(const std::string& path, const FileCipher* key_source) {
    Crypt file(nullptr, path, key_source);
    if (!file.Open(kOpenReadOnly)) throw Unreadable("cannot open " + path);
    length_ = file.Length();
    image_ = std::make_unique<PageImage>(file);
    cipher_ = file.cipher();
    file.Close();
  }

  std::uint32_t Long(DBP at) { return LoadLe32(Bytes(at, 4)); }
  std::uint16_t Word(DBP at) { return LoadLe16(Bytes(at, 2)); }
  const FileCipher& cipher() const { return cipher_; }

  // Entry n (1-based) of the chain of 16-entry blocks hanging from `link`;
  // 0 when a block is missing.
  DBP ChainEntry(DBP link, std::uint32_t size, std::uint32_t n) {
    // A block is a 4-byte link to the next block followed by 16 entries. For n = 20 the first
    // block is passed, n becomes 4, and the result is the second block + 4 + 3 * size. n must be
    // at least 1, since 0 would wrap in the subtraction.
    for (std::size_t guard = 0; guard < kWalkLimit; ++guard) {
      const DBP block = Long(link);
      if (block == 0) return 0;
      if (n <= kBlockEntries) return block + 4 + (n - 1) * size;
      n -= kBlockEntries;
      link = block;
    }
    throw Unreadable("a chain of blocks loops at " + std::to_string(link));
  }
  // Entry n of the two-level table rooted at `root`; 0 when missing.
  DBP TableEntry(DBP root, std::uint32_t size, std::uint32_t n) {
    // Each first-level entry is itself the link to a block of 16 entries. For n = 300, 299 / 16 +
    // 1 gives first-level entry 19 and 299 % 16 + 1 gives entry 12 of its block. A first-level
    // entry of 0 also gives 0, through the inner ChainEntry.
    const DBP level1 = ChainEntry(root, 4, (n - 1) / kBlockEntries + 1);
    return level1 == 0 ? 0 : ChainEntry(level1, size, (n - 1) % kBlockEntries + 1);
  }

 private:
  const std::uint8_t* Bytes(DBP at, std::size_t n) {
    if (at < 4 && at != 0) throw Unreadable("a record id inside the header: " + std::to_string(at));
    // The sum is taken in 64 bits: in 32 bits a damaged id near the top of the range would wrap to
    // a small number and pass.
    if (std::uint64_t{at} + n > length_) throw Unreadable("a record id past the file's end: " + std::to_string(at));
    return image_->At(at, n);
  }

  std::uint32_t length_ = 0;
  std::unique_ptr<PageImage> image_;
  FileCipher cipher_;
};

// Rounds up to whole 512-byte blocks: 1 and 512 give 512, 513 gives 1024.
std::uint32_t Rounded(std::uint32_t n) { return (n + 511) / 512 * 512; }

// What the message store says about one taken slot. The references start at 0 and are counted up
// by Reference during the walks; count is the number stored in the record header.
struct LiveRecord {
  std::uint32_t position = 0;
  std::uint32_t size = 0;  // rounded to 512
  std::uint32_t sequence = 0;
  std::int16_t count = 0;
  std::size_t references = 0;
};

// Good for one run: Run moves the result out, and the numbers and references it gathers are not
// reset.
class Checker {
 public:
  Checker(std::string directory, const FileCipher& root_source)
      : directory_(std::move(directory)), root_source_(root_source) {}

  // The order matters. The mailbox and board checks need numbers_ and live_, and the reference
  // counts mean something only when all the walks are done. An exception skips the remaining
  // steps, so half-counted references are not reported as leaks.
  PostOfficeCheck Run() {
    try {
      StoredFile dirvault(Path("dirvault"), &root_source_);
      CheckDirectory();
      ReadMessageStore(dirvault);
      CheckMailboxes(dirvault);
      CheckBoards(dirvault);
      CheckReferenceCounts();
    } catch (const std::exception& e) {
      Fault(std::string("unreadable: ") + e.what());
    }
    return std::move(check_);
  }

 private:
  void Fault(const std::string& text) { check_.faults.push_back(text); }
  void Leak(const std::string& text) { check_.leaks.push_back(text); }
  void Counter(const std::string& text) { check_.counters.push_back(text); }

  // Finds a file stored in lower or upper case, such as usr00001 or USR00001. When neither exists
  // the upper-case path comes back, and the caller finds it missing.
  std::string Path(const std::string& name) const {
    const std::string exact = directory_ + "/" + name;
    if (std::filesystem::exists(exact)) return exact;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return directory_ + "/" + upper;
  }

  void CheckDirectory() {
    const DirectoryAudit audit = AuditDirectory(directory_, root_source_);
    for (const std::string& problem : audit.problems) {
      // The audit gives plain text, so its count mismatches are told apart by how they begin. A
      // changed wording there would turn them into faults here.
      const bool count = problem.rfind("entry count", 0) == 0 || problem.rfind("remote count", 0) == 0 ||
                         problem.rfind("post office count", 0) == 0;
      if (count) {
        Counter("directory: " + problem);
      } else {
        Fault("directory: " + problem);
      }
    }
    // A set, so a number carried by several entries has its mailbox checked once and its
    // references counted once.
    for (const AuditedEntry& entry : audit.entries) numbers_.insert(entry.number);
  }

  // The slots marked in the slot bitmap, their positions and record
  // headers; the free extents; the counters of the message store.
  void ReadMessageStore(StoredFile& dirvault) {
    MsgPT msgvault(nullptr, Path("msgvault"), &dirvault.cipher());
    if (!msgvault.Open(kOpenReadOnly)) throw Unreadable("cannot open msgvault");
    const std::uint32_t used = dirvault.Long(header::kMessageFileUsed);
    const std::uint32_t last_sequence = dirvault.Long(header::kMessageSequence);
    // The slots are scanned up to the last sequence number, with the walk limit as a cap in case
    // that number is damaged.
    const std::uint32_t most_slots = std::min<std::uint32_t>(last_sequence, kWalkLimit);
    std::uint64_t bytes = 0;
    std::size_t marked = 0;
    for (std::uint32_t slot = 1; slot <= most_slots; ++slot) {
      // Each bitmap word covers 32 slots: slot 40 is bit 7 of word 2, from 39 / 32 + 1 and 39 %
      // 32. A missing word means that its slots are free.
      const DBP word = dirvault.TableEntry(header::kMessageSlotBitmap, 4, (slot - 1) / 32 + 1);
      const bool taken = word != 0 && (dirvault.Long(word) & (1u << ((slot - 1) % 32))) != 0;
      const DBP entry = dirvault.TableEntry(header::kSlotPositionTable, 4, slot);
      // A missing table entry is treated like a stored -1, so a taken slot without one is reported
      // as having no position.
      const std::uint32_t position = entry == 0 ? 0xFFFFFFFFu : dirvault.Long(entry);
      const std::string name = "slot " + std::to_string(slot);
      if (!taken) {
        // A freed slot's position is -1; one never taken reads 0.
        if (entry != 0 && position != 0xFFFFFFFFu && position != 0) {
          Leak(name + ": free but keeps position " + std::to_string(position));
        }
        continue;
      }
      // Counted before the record is looked at, because the stored message count is compared with
      // the slots taken, not with the records that prove readable.
      ++marked;
      if (position == 0xFFFFFFFFu) {
        Leak(name + ": taken without a position");
        continue;
      }
      std::uint8_t stored[MsgRecordHeader::kSize] = {};
      if (position % 512 != 0 || !msgvault.Seek(static_cast<std::int32_t>(position)) ||
          msgvault.ReadScrambled(stored, sizeof stored) != sizeof stored) {
        // Space taken for a record that was never written (the station
        // stopped): a link naming it is a fault of its own (below).
        Leak(name + ": its record at " + std::to_string(position) + " cannot be read");
        continue;
      }
      const MsgRecordHeader header = MsgRecordHeader::Decode(stored);
      // A length of 0 still counts as one block of 512 bytes. The size is added to the byte total
      // before the next two tests, so a readable record dropped by them is still part of the
      // comparison with the stored bytes.
      LiveRecord record{position, Rounded(std::max<std::uint32_t>(header.total_length, 1)), header.sequence,
                        header.reference_count, 0};
      bytes += record.size;
      if (header.reference_count <= 0) {
        Leak(name + ": taken, but its record's reference count is " + std::to_string(header.reference_count));
        continue;
      }
      // Plausibility limits for a header read from a position that may be wrong. A slot that fails
      // stays out of live_, so a link naming it becomes a fault in Reference.
      if (header.kind != kStoredRecordKind || header.header_part_length < 32 || header.header_part_length > 4096 ||
          header.trailing_offset > header.total_length || header.sequence == 0 || header.sequence > last_sequence) {
        Leak(name + ": its record header at " + std::to_string(position) + " is not a stored record's");
        continue;
      }
      live_[slot] = record;
    }
    if (dirvault.Long(header::kStoredMessages) != marked) {
      Counter("message count " + std::to_string(dirvault.Long(header::kStoredMessages)) + ", slots taken " +
            std::to_string(marked));
    }
    if (dirvault.Long(header::kStoredMessageBytes) != bytes) {
      Counter("stored bytes " + std::to_string(dirvault.Long(header::kStoredMessageBytes)) + ", records hold " +
            std::to_string(bytes));
    }
    check_.records = live_.size();
    CheckSpace(dirvault, used);
  }

  // Live records and free extents inside the used space, none overlapping
  // another.
  void CheckSpace(StoredFile& dirvault, std::uint32_t used) {
    // Each area is start, end and name, with the end excluded, so areas that merely touch do not
    // overlap. The ends are 64-bit so that start plus size cannot wrap.
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> areas;
    // A slot whose record's count reached 0 is dead space whether or not
    // its freeing was written: only live records must keep theirs.
    for (const auto& [slot, record] : live_) {
      areas.emplace_back(record.position, std::uint64_t{record.position} + record.size, "slot " + std::to_string(slot));
    }
    const std::uint32_t extents = dirvault.Long(header::kFreeExtentCount);
    if (extents > kWalkLimit) {
      Fault("free extent count " + std::to_string(extents));
    } else {
      for (std::uint32_t n = 1; n <= extents; ++n) {
        const DBP entry = dirvault.TableEntry(header::kFreeExtentTable, 8, n);
        if (entry == 0) {
          Fault("free extent " + std::to_string(n) + " of " + std::to_string(extents) + " is missing");
          // One missing entry ends the loop; otherwise a damaged count could add a fault for each
          // of up to a million extents.
          break;
        }
        const std::uint32_t size = dirvault.Long(entry);
        const std::uint32_t offset = dirvault.Long(entry + 4);
        if (size % 512 != 0 || offset % 512 != 0 || size > 0x7FFFFFFFu || offset > 0x7FFFFFFFu) {
          Fault("free extent " + std::to_string(n) + " is not whole blocks: " + std::to_string(size) + " at " +
                std::to_string(offset));
          continue;
        }
        // An extent of size 0 covers nothing and is accepted wherever it lies.
        if (size != 0) areas.emplace_back(offset, std::uint64_t{offset} + size, "free extent " + std::to_string(n));
      }
    }
    // With the areas sorted by start, comparing neighbours is enough to detect that an overlap
    // exists: an area reaching into a later one also reaches into the one right after it. Not each
    // overlapping pair is named, though.
    std::sort(areas.begin(), areas.end());
    for (std::size_t i = 0; i < areas.size(); ++i) {
      const auto& [from, to, name] = areas[i];
      if (to > used) Fault(name + " ends at " + std::to_string(to) + ", past the used space " + std::to_string(used));
      if (i > 0 && std::get<1>(areas[i - 1]) > from) Fault(std::get<2>(areas[i - 1]) + " overlaps " + name);
    }
  }

  // A message link or board entry naming (slot, sequence).
  void Reference(std::uint32_t slot, std::uint32_t sequence, const std::string& where) {
    const auto live = live_.find(slot);
    if (live == live_.end()) {
      Fault(where + " names slot " + std::to_string(slot) + ", which holds no live record");
      return;
    }
    // The slot number alone does not identify a message, since the slot may hold a different
    // record from the one the link was made for. A mismatch is not counted as a reference, so the
    // record can also turn up later as a leak.
    if (live->second.sequence != sequence) {
      Fault(where + " names slot " + std::to_string(slot) + " with sequence " + std::to_string(sequence) +
            ", its record has " + std::to_string(live->second.sequence));
      return;
    }
    ++live->second.references;
  }

  void CheckMailboxes(StoredFile& dirvault) {
    for (const std::int32_t number : numbers_) {
      if (number <= 0) continue;
      char name[16];
      // User 12 has usr00012. The buffer holds the longest positive 32-bit number with its prefix
      // and NUL.
      std::snprintf(name, sizeof name, "usr%05d", number);
      const std::string path = Path(name);
      // Not a finding: entries such as remote users have no mailbox file.
      if (!std::filesystem::exists(path)) continue;
      ++check_.mailboxes;
      // Caught here so that one unreadable mailbox gives a single fault and the others are still
      // checked.
      try {
        StoredFile mailbox(path, &dirvault.cipher());
        CheckMailbox(mailbox, name);
      } catch (const Unreadable& e) {
        Fault(std::string(name) + ": " + e.what());
      }
    }
  }

  // Sums over the counted containers of one mailbox, taken from the links actually found.
  struct Totals {
    std::uint64_t messages = 0;
    std::uint64_t unread = 0;
  };

  void CheckMailbox(StoredFile& mailbox, const std::string& name) {
    Totals totals;
    const DBP inbox = mailbox.Long(header::kInbox);
    if (inbox != 0) CheckContainer(mailbox, inbox, name + " inbox", totals);
    std::size_t folders = 0;
    // The first folder's back link names the header field that starts the chain, and each later
    // one names the folder before it.
    DBP previous = header::kFirstTitled;
    for (DBP folder = mailbox.Long(header::kFirstTitled); folder != 0; folder = mailbox.Long(folder + kTitledNext)) {
      if (++folders > kWalkLimit) throw Unreadable("the folder chain loops");
      if (mailbox.Long(folder + kTitledBack) != previous) Fault(name + " folder " + std::to_string(folder) + ": back link");
      CheckContainer(mailbox, folder, name + " folder " + std::to_string(folder), totals);
      previous = folder;
    }
    if (mailbox.Word(header::kTitledCount) != folders) {
      Counter(name + ": folder count " + std::to_string(mailbox.Word(header::kTitledCount)) + ", chain holds " +
            std::to_string(folders));
    }
    // Compared after the inbox and all folders have been walked, since both add to the totals.
    const DBP main = mailbox.Long(header::kMainRecord);
    if (mailbox.Long(main + kMessageTotal) != totals.messages || mailbox.Long(main + kUnreadTotal) != totals.unread) {
      Counter(name + ": totals " + std::to_string(mailbox.Long(main + kMessageTotal)) + "/" +
            std::to_string(mailbox.Long(main + kUnreadTotal)) + ", containers hold " + std::to_string(totals.messages) +
            "/" + std::to_string(totals.unread));
    }
  }

  // Walks the links of the inbox or a folder, which share one layout, and compares the stored
  // counts with what the chain holds. Each link is passed to Reference, including one marked
  // deleted, because it is still in the chain.
  void CheckContainer(StoredFile& file, DBP container, const std::string& name, Totals& totals) {
    std::size_t links = 0;
    std::size_t unread = 0;
    DBP previous = container + kTitledFirstLink;
    std::set<DBP> seen;
    for (DBP link = file.Long(container + kTitledFirstLink); link != 0; link = file.Long(link + kLinkNext)) {
      // Here a loop is a fault and not an exception: the walk stops at the first repeated link,
      // and the links seen so far are still compared and counted.
      if (!seen.insert(link).second) {
        Fault(name + ": the chain of links loops at " + std::to_string(link));
        break;
      }
      const std::string where = name + " link " + std::to_string(link);
      if (file.Long(link + kLinkBack) != previous) Fault(where + ": back link " + std::to_string(file.Long(link + kLinkBack)));
      const std::uint16_t flags = file.Word(link + kLinkFlags);
      // Left by a station that died inside its unlink; the next delete of
      // the message finishes it.
      if ((flags & kLinkDeleted) != 0) Leak(where + ": an unfinished unlink, still in the chain");
      if ((flags & kLinkRead) == 0) ++unread;
      Reference(file.Long(link + kLinkSlot), file.Long(link + kLinkSequence), where);
      ++links;
      previous = link;
    }
    check_.links += links;
    const std::uint16_t count = file.Word(container + kTitledMessages);
    const std::uint16_t unread_count = file.Word(container + kTitledUnread);
    if (count != links || unread_count != unread) {
      Counter(name + ": counts " + std::to_string(count) + "/" + std::to_string(unread_count) + ", links " +
            std::to_string(links) + "/" + std::to_string(unread));
    }
    // The walked numbers are added, not the stored ones, so a wrong count in one folder does not
    // also show up as a wrong total.
    if ((file.Word(container + kTitledFlags) & kCountedInTotals) != 0) {
      totals.messages += links;
      totals.unread += unread;
    }
  }

  // Boards: what their stored index and read-pointer table allow to be
  // checked (the entries name live records, are counted, lie at or below
  // the last number; the read pointers too).
  void CheckBoards(StoredFile& dirvault) {
    std::size_t boards = 0;
    for (DBP board = dirvault.Long(header::kFirstTitled); board != 0; board = dirvault.Long(board + kTitledNext)) {
      if (++boards > kWalkLimit) throw Unreadable("the board chain loops");
      CheckBoard(dirvault, board, "board " + std::to_string(board));
    }
  }

  void CheckBoard(StoredFile& dirvault, DBP board, const std::string& name) {
    const std::uint32_t last = dirvault.Word(board + kTitledUnread);
    std::size_t live = 0;
    // Entries up to the end of the last number's block; past `last` all
    // must be empty.
    const std::uint32_t end = (last + kBlockEntries - 1) / kBlockEntries * kBlockEntries;
    for (std::uint32_t n = 1; n <= end; ++n) {
      const DBP entry = dirvault.TableEntry(board + kTitledFirstLink, 8, n);
      if (entry == 0) {
        // Sets n to the last number of the missing block and lets the loop step past it: from 17
        // it goes to 32, and the next pass starts at 33.
        n = (n - 1) / kBlockEntries * kBlockEntries + kBlockEntries;  // the block is missing
        continue;
      }
      const std::uint32_t slot = dirvault.Long(entry);
      // Slot 0 marks an empty entry, so gaps among the numbers are normal and are not counted.
      if (slot == 0) continue;
      const std::string where = name + " entry " + std::to_string(n);
      if (n > last) {
        // Written by a post that stopped before the board's own record:
        // no reader reaches it, and the next post takes its number.
        Leak(where + ": past the last message number " + std::to_string(last));
        continue;
      }
      Reference(slot, dirvault.Long(entry + 4), where);
      // Counted even when Reference reported a fault, because the board's message count is about
      // filled entries, not about sound ones.
      ++live;
    }
    check_.board_entries += live;
    if (dirvault.Word(board + kTitledMessages) != live) {
      Counter(name + ": message count " + std::to_string(dirvault.Word(board + kTitledMessages)) + ", live entries " +
            std::to_string(live));
    }
    for (const std::int32_t number : numbers_) {
      if (number <= 0) continue;
      // The table holds one 16-bit value for each user number. A missing entry means that nothing
      // is stored for that user, which is no finding.
      const DBP pointer = dirvault.TableEntry(board + kTitledReadPointers, 2, static_cast<std::uint32_t>(number));
      if (pointer != 0 && dirvault.Word(pointer) > last) {
        Fault(name + ": user " + std::to_string(number) + " read up to " + std::to_string(dirvault.Word(pointer)) +
              ", past the last message number " + std::to_string(last));
      }
    }
  }

  void CheckReferenceCounts() {
    for (const auto& [slot, record] : live_) {
      const std::string name = "slot " + std::to_string(slot);
      // Cannot wrap to a huge value: ReadMessageStore keeps only records whose count is above 0.
      const auto count = static_cast<std::size_t>(record.count);
      // Too low is a fault: with a count of 1 and two links, the count is used up while one link
      // still names the record. Too high is only a leak, since the record outlives its last link.
      if (count < record.references) {
        Fault(name + ": reference count " + std::to_string(record.count) + ", named " +
              std::to_string(record.references) + " times");
      } else if (count > record.references) {
        Leak(name + ": reference count " + std::to_string(record.count) + ", named " +
             std::to_string(record.references) + " times");
      }
    }
  }

  std::string directory_;
  // A reference, so the cipher given to the constructor has to outlive the checker.
  const FileCipher& root_source_;
  PostOfficeCheck check_;
  std::set<std::int32_t> numbers_;
  std::map<std::uint32_t, LiveRecord> live_;
};

}  // namespace

// One line for each finding, faults first; the text is empty when nothing was found, so a test can
// print it as it is.
std::string PostOfficeCheck::Report() const {
  std::string text;
  for (const std::string& fault : faults) text += "fault: " + fault + "\n";
  for (const std::string& counter : counters) text += "counter: " + counter + "\n";
  for (const std::string& leak : leaks) text += "leak: " + leak + "\n";
  return text;
}

PostOfficeCheck CheckPostOffice(const std::string& directory, const FileCipher& root_source) {
  return Checker(directory, root_source).Run();
}

PostOfficeCheck CheckPostOffice(const PostOfficeBuilder& builder) {
  return CheckPostOffice(builder.directory(), builder.root_source());
}

}  // namespace po::test
