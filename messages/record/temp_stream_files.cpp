#include "messages/record/temp_stream_files.h"

#include <cstdio>

#include "engine/files/crypt.h"

namespace po {
namespace {

// Names tried before a create gives up.
constexpr int kNameTries = 64;

}  // namespace

TempStreamFiles::TempStreamFiles(Session* session)
    : session_(session),
      // Unique among the records in memory, like the record block's address
      // that the name form was made for.
      next_number_(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this))) {
  if (session_ != nullptr) session_->Enlist(this);
}

TempStreamFiles::~TempStreamFiles() {
  RemoveAll();
  if (session_ != nullptr) session_->Unlist(this);
}

std::string TempStreamFiles::NameFor(std::uint32_t number, std::uint16_t stream_number) {
  char name[32];
  std::snprintf(name, sizeof name, "%s\\%08lX.S%02d", File::WorkDirectory().c_str(),
                static_cast<unsigned long>(number), static_cast<int>(stream_number));
  return name;
}

Crypt* TempStreamFiles::Create(std::uint16_t stream_number) {
  Remove(stream_number);
  for (int tries = 0; tries < kNameTries; ++tries) {
    auto file = std::make_unique<Crypt>(session_, NameFor(next_number_, stream_number), nullptr);
    if (file->CreatePrivateNew()) {
      Crypt* made = file.get();
      files_[stream_number] = std::move(file);
      return made;
    }
    if (file->last_error() != kDosFileExists) return nullptr;
    ++next_number_;  // somebody else's file: never touched, the next name is taken
  }
  return nullptr;
}

Crypt* TempStreamFiles::Find(std::uint16_t stream_number) const {
  const auto found = files_.find(stream_number);
  return found != files_.end() ? found->second.get() : nullptr;
}

void TempStreamFiles::Remove(std::uint16_t stream_number) {
  const auto found = files_.find(stream_number);
  if (found == files_.end()) return;
  CloseAndDelete(*found->second);
  files_.erase(found);
}

void TempStreamFiles::RemoveAll() noexcept {
  for (auto& [number, file] : files_) CloseAndDelete(*file);
  files_.clear();
}

void TempStreamFiles::CloseAndDelete(Crypt& file) noexcept {
  file.Close();
  file.Delete();
}

}  // namespace po
