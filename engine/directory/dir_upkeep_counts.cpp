/*
 * Reads and changes the directory's counts, two of which are split between a header word and a
 * long in the post office record. A change reads both parts, adds them up, applies the delta to
 * the total and splits the result again, so neither part is ever adjusted by itself. The post
 * office count is a plain word and bypasses the splitting.
 */
#include "engine/directory/dir_upkeep_counts.h"

#include <algorithm>

#include "engine/files/db_header.h"
#include "engine/files/main_records.h"
#include "engine/files/page_table.h"

namespace po::upkeep {
namespace {

constexpr std::int64_t kWordLimit = 0xFFFF;

SplitCount ReadCount(PageTable& dirvault, DBP word_field, DBP above_field) {
  SplitCount count;
  count.word = dirvault.ReadWord(word_field);
  const DBP record = PostOfficeRecordOf(dirvault);
  // Without a fitting record the upper part stays 0 and the word alone is the total.
  if (record != 0) count.above = dirvault.ReadLong(record + above_field);
  return count;
}

std::int64_t Total(const SplitCount& count) { return count.word + static_cast<std::int64_t>(count.above); }

void Adjust(PageTable& dirvault, DBP word_field, DBP above_field, std::int64_t delta) {
  const SplitCount next = AdjustedCount(ReadCount(dirvault, word_field, above_field), delta);
  dirvault.WriteWord(word_field, next.word);
  const DBP record = PostOfficeRecordOf(dirvault);
  if (record != 0) dirvault.WriteLong(record + above_field, next.above);
}

}  // namespace

SplitCount AdjustedCount(SplitCount stored, std::int64_t delta) {
  const std::int64_t total = std::clamp<std::int64_t>(Total(stored) + delta, 0, kCountCeiling);
  // The long is used only once the word is full: {65535, 0} plus 1 becomes {65535, 1}, and minus 1
  // from there gives {65535, 0} again.
  if (total <= kWordLimit) return {static_cast<std::uint16_t>(total), 0};
  return {static_cast<std::uint16_t>(kWordLimit), static_cast<std::uint32_t>(total - kWordLimit)};
}

DBP PostOfficeRecordOf(PageTable& dirvault) {
  const DBP record = dirvault.ReadLong(header::kMainRecord);
  return DbPage::FitsInPage(record, PostOfficeRecord::kMinSize) ? record : 0;
}

std::int64_t EntryCount(PageTable& dirvault) {
  return Total(ReadCount(dirvault, header::kEntryCount, post_office_record::kEntriesAbove));
}

std::int64_t RemoteCount(PageTable& dirvault) {
  return Total(ReadCount(dirvault, header::kRemoteCount, post_office_record::kRemotesAbove));
}

std::uint16_t PostOfficeCount(PageTable& dirvault) { return dirvault.ReadWord(header::kPostOfficeCount); }

void AdjustEntryCount(PageTable& dirvault, std::int64_t delta) {
  Adjust(dirvault, header::kEntryCount, post_office_record::kEntriesAbove, delta);
}

void AdjustRemoteCount(PageTable& dirvault, std::int64_t delta) {
  Adjust(dirvault, header::kRemoteCount, post_office_record::kRemotesAbove, delta);
}

void AdjustPostOfficeCount(PageTable& dirvault, int delta) {
  const std::uint16_t count = PostOfficeCount(dirvault);
  if (delta < 0 && count == 0) return;
  // Raising needs a count below kPostOfficeCountFull, because 65,535 plus 1 would be cut to 0 by
  // the cast.
  dirvault.WriteWord(header::kPostOfficeCount, static_cast<std::uint16_t>(count + delta));
}

}  // namespace po::upkeep
