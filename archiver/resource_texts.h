#pragma once
// SHELVER's numbered texts. They come from the resource file SHELVER.RI
// beside the program, loaded at the first text asked for. When it cannot
// be loaded, its error text and a line end are printed once and the same
// texts, built into the program, serve instead.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/resource_file.h"

namespace po::archiver {

// The numbers SHELVER uses.
namespace text_number {
inline constexpr std::uint16_t kDisplayNameBeforeLogin = 281;
inline constexpr std::uint16_t kPasswordTooShort = 313;  // "%d": the minimum length
inline constexpr std::uint16_t kLogWriting = 491;
inline constexpr std::uint16_t kLogVerifying = 492;
inline constexpr std::uint16_t kLogReading = 493;
inline constexpr std::uint16_t kLogFinal = 494;
inline constexpr std::uint16_t kLogWarning = 495;
inline constexpr std::uint16_t kLogOffset = 496;
inline constexpr std::uint16_t kLogTries = 497;
inline constexpr std::uint16_t kLogFailedEnd = 498;
inline constexpr std::uint16_t kMorning = 539;
inline constexpr std::uint16_t kAfternoon = 540;
inline constexpr std::uint16_t kUndeliverable = 743;
inline constexpr std::uint16_t kFolderTooLarge = 760;
inline constexpr std::uint16_t kLogFailedStart = 766;
}  // namespace text_number

// Every number SHELVER reads, in order.
std::vector<std::uint16_t> UsedTextNumbers();

// The built-in texts as the groups of a resource file (group 0 and the
// groups 1 to 3 of kind 1); the build writes SHELVER.RI from them.
std::vector<std::vector<std::string>> BuiltInResourceGroups();
// One built-in text; empty for a number without one.
std::string_view BuiltInText(std::uint16_t number);

class ResourceTexts {
 public:
  explicit ResourceTexts(std::string path) : path_(std::move(path)) {}

  std::string Get(std::uint16_t number);
  // The result of the load (0 before the first text was asked for).
  int load_result() const { return load_result_; }

 private:
  std::string path_;
  int load_result_ = 0;
  ResourceFile file_;
};

}  // namespace po::archiver
