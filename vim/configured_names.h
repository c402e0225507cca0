#pragma once
// The seven names the VIM layer composes messages and talks to the engine
// with, taken from the message resource file when it is loaded; a name the
// file lacks keeps its built-in default. Each keeps at most 127
// characters.

#include <cstddef>

namespace po::vim {

enum class ConfiguredName {
  kMailSystem,     // id 0x1005, MailSystemName
  kTextItemTitle,  // id 0x1006, TextItemTitle
  kClient,         // id 0x1007, ClientName: the client identity the engine gets
  kMessageLog,     // id 0x1008, MessageLogName
  kDrafts,         // id 0x1009, DraftsName
  kAdministrator,  // id 0x100a, AdministratorName
  kTrash,          // id 0x100b, TrashName
};
inline constexpr std::size_t kConfiguredNameCount = 7;
inline constexpr std::size_t kConfiguredNameSize = 128;

// Fills all seven from the loaded resource file, or with the defaults.
void LoadConfiguredNames();
const char* ConfiguredNameText(ConfiguredName name);
// The name's built-in default.
const char* DefaultConfiguredName(ConfiguredName name);

}  // namespace po::vim
