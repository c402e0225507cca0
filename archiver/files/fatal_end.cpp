#include "archiver/files/fatal_end.h"

#include <cstdio>
#include <cstdlib>

#include "archiver/files/db_file_object.h"

namespace po::archiver {
namespace {

QuitFunction& Installed() {
  static QuitFunction quit;
  return quit;
}

}  // namespace

void SetQuitFunction(QuitFunction quit) { Installed() = std::move(quit); }

void PrintText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void EndProgram(std::string_view text, int code) {
  PrintText(text);
  if (Installed()) Installed()(code);
  AbandonFilesAndExit(code);
}

void AbandonFilesAndExit(int code) {
  AbandonAllDbFiles();
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace po::archiver
