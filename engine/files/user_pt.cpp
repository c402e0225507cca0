#include "engine/files/user_pt.h"

namespace po {

UserPT::~UserPT() = default;

}  // namespace po
