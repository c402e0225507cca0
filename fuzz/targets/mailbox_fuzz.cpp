// A mailbox file as the engine reads it: the input is the page image of
// the first user's file (see fuzz/support/fuzz_office.h). The user logs in
// (user record, password, inbox) and the inbox, the folders with their
// message links and the private lists with their participants are read
// (fuzz/support/office_walk.h).

#include "fuzz/support/fuzz_office.h"
#include "fuzz/support/office_walk.h"

using namespace po;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzOffice& office = fuzz::FuzzOffice::Get();
  office.WritePagedFile(fuzz::kFirstMailbox, office.dirvault_cipher(), data, size);
  fuzz::ReadPostOffice(office.directory().c_str());
  office.Restore();
  return 0;
}
