#pragma once
// Translation of DOS names to host paths: separators, drive letters mapped
// through DOSDRIVE_X, and the case-blind lookup of each component.

#include <functional>
#include <optional>
#include <string>

namespace po {

using VariableLookup = std::function<std::optional<std::string>(const std::string&)>;

// Splits off a drive letter and maps it through DOSDRIVE_<letter>; turns
// '\' into '/'. nullopt when the name has a drive that is not mapped.
std::optional<std::string> MapDosName(const std::string& name, const VariableLookup& lookup);

// Finds the existing host path that matches `path` ignoring case, component
// by component. Components that do not exist keep the spelling given.
std::string ResolveCaseBlind(const std::string& path);

}  // namespace po
