// An archive file as the archive cursor reads it: the input is the file's
// bytes (records one after another, their units column-scrambled). It is
// written beside the office, opened without being made, indexed, walked
// forward and back with the attributes the programs read, each record's
// items listed, and read on with Last and Refresh.

#include <fstream>
#include <memory>
#include <string>

#include "engine/base/engine_error.h"
#include "engine/flat/flat_api.h"
#include "engine/session/session.h"
#include "fuzz/support/fuzz_office.h"
#include "fuzz/support/list_walk.h"
#include "messages/archive/archive.h"
#include "messages/items/item.h"

using namespace po;

namespace {

void WriteArchive(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void ReadArchive(Archive& archive) {
  const auto read = [&archive] {
    fuzz::ReadAttributes(archive, {msg_attr::kSubject, msg_attr::kAuthor, msg_attr::kDate, msg_attr::kTime,
                                   msg_attr::kItemSummary, msg_attr::kFirstRecipient, msg_attr::kRecordLength,
                                   msg_attr::kReadMark, kArchivePathAttribute});
    Item items(&archive, kItemSelector);
    fuzz::WalkList(items, [&] { fuzz::ReadAttributes(items, {kAttrItemType, MakeAttribute(kAttrText, 3)}); });
  };
  fuzz::WalkList(archive, read);
  for (int steps = 0; steps < fuzz::kWalkLimit && archive.Previous() != 0; ++steps) read();
  (void)archive.Last();
  (void)archive.Refresh(false);
  (void)archive.Count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzOffice& office = fuzz::FuzzOffice::Get();
  const std::string path = office.directory() + "/fuzz.twa";
  WriteArchive(path, data, size);
  try {
    Session session(office.directory(), "", 0, 0);
    if (session.OpenPostOffice() == err::kOk) {
      session.set_login_state(1);
      Archive archive(&session, path, false);
      if (archive.open_status() == err::kOk) ReadArchive(archive);
    }
  } catch (const FatalEngineError&) {
  }
  office.Restore();
  return 0;
}
