/*
 * Passes storage calls straight to the page table given at construction, so update state and
 * cached pages live there and are shared by all adapters on the same table. Byte areas are copied
 * through a pointer the table hands out for the call, which is not kept afterwards.
 */
#include "engine/storage/page_table_store.h"

#include <cstring>

#include "engine/files/page_table.h"
#include "engine/session/session.h"

namespace po {

std::uint32_t PageTableStore::ReadLong(DBP at) { return table_.ReadLong(at); }

std::uint16_t PageTableStore::ReadWord(DBP at) { return table_.ReadWord(at); }

void PageTableStore::WriteLong(DBP at, std::uint32_t value) { table_.WriteLong(at, value); }

void PageTableStore::WriteWord(DBP at, std::uint16_t value) { table_.WriteWord(at, value); }

void PageTableStore::ReadBytes(DBP at, void* out, std::size_t n) {
  // An empty area asks for no record, so its DBP is never looked up.
  if (n != 0) std::memcpy(out, table_.GetRecordForRead(at, n), n);
}

void PageTableStore::WriteBytes(DBP at, const void* in, std::size_t n) {
  if (n != 0) std::memcpy(table_.GetRecordForWrite(at, n), in, n);
}

void PageTableStore::ZeroBytes(DBP at, std::size_t n) {
  if (n != 0) std::memset(table_.GetRecordForWrite(at, n), 0, n);
}

void PageTableStore::BeginUpdate() { table_.BeginUpdate(); }

ChainMemo* PageTableStore::chain_memo() { return table_.ChainMemoForReading(); }

void PageTableStore::EndUpdate() { table_.EndUpdate(); }

bool PageTableStore::InUpdate() const { return table_.InUpdate(); }

std::uint32_t PageTableStore::DiskFree() { return table_.DiskFree(); }

// This override is noreturn, so Session::Fail must not come back.
void PageTableStore::Fail(EngineError code) { Session::Fail(table_.session(), code); }

}  // namespace po
