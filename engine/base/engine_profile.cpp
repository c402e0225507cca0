/*
 * Holds the profile in one variable for the whole process, so MaxFileNameLength follows the latest
 * SetEngineProfile call.
 */
#include "engine/base/engine_profile.h"

namespace po {
namespace {
EngineProfile g_profile = EngineProfile::kTools;
}

EngineProfile CurrentEngineProfile() { return g_profile; }
void SetEngineProfile(EngineProfile profile) { g_profile = profile; }
int MaxFileNameLength() { return g_profile == EngineProfile::kVim ? 79 : 63; }

}  // namespace po
