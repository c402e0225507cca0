#pragma once
// The tools' engine and GRPAUDIT's differ in a few places (the longest file
// name, the retry of a short page read, the error log's OS error suffix).
// Each program selects its profile at start-up; the tools' is the default.

namespace po {

enum class EngineProfile { kTools, kVim };

EngineProfile CurrentEngineProfile();
void SetEngineProfile(EngineProfile profile);

// The longest file name a File keeps: 63 characters for the tools, 79 for
// the VIM interface.
int MaxFileNameLength();

}  // namespace po
