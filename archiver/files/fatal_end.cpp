#include "archiver/files/fatal_end.h"

#include <cstdlib>
#include <iostream>

#include "archiver/files/db_file_object.h"
#include "platform/code_page_text.h"

namespace po::archiver {
namespace {

QuitFunction& Installed() {
  static QuitFunction quit;
  return quit;
}

}  // namespace

void SetQuitFunction(QuitFunction quit) { Installed() = std::move(quit); }

void PrintText(std::string_view text) {
  // Flushed at once, so that a message stands before a prompt (on standard
  // error) or an exit that follows it.
  std::cout << ToConsoleText(text) << std::flush;
}

void EndProgram(std::string_view text, int code) {
  PrintText(text);
  if (Installed()) Installed()(code);
  AbandonFilesAndExit(code);
}

void AbandonFilesAndExit(int code) {
  AbandonAllDbFiles();
  std::cout.flush();
  std::exit(code);
}

}  // namespace po::archiver
