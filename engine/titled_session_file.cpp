// The titled lists over the session's own paged files.

#include "engine/folder.h"

namespace po {

std::unique_ptr<TitledFile> OpenSessionTitledFile(Session*, bool) { return nullptr; }

}  // namespace po
