/*
 * Hands out numbered texts; the stored load result doubles as the tried-already mark, so a
 * non-zero failure is kept and the file not retried.
 */
#include "archiver/resource_texts.h"

#include "archiver/files/fatal_end.h"

namespace po::archiver {

std::string ResourceTexts::Get(std::uint16_t number) {
  if (load_result_ == 0) {
    load_result_ = file_.Load(path_, kShelverResourceKind);
    if (load_result_ != resource_result::kLoaded) PrintText(ResourceErrorText(load_result_) + "\n");
  }
  if (file_.loaded()) return std::string(file_.Get(number));
  return std::string(BuiltInText(number));
}

}  // namespace po::archiver
