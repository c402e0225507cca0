// dirvault as the engine reads it: the input is its page image (see
// fuzz/support/fuzz_office.h). The header, the post office record, the
// directory chain and entries, location records, the name and letter
// indexes, the boards and public lists and the log-in's records are read
// (fuzz/support/office_walk.h).

#include "fuzz/support/fuzz_office.h"
#include "fuzz/support/office_walk.h"

using namespace po;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzOffice& office = fuzz::FuzzOffice::Get();
  office.WritePagedFile(fuzz::kDirvault, office.root_source(), data, size);
  fuzz::ReadPostOffice(office.directory().c_str());
  office.Restore();
  return 0;
}
