#include "archiver/quit_program.h"

#include <iostream>

#include "platform/code_page_text.h"

namespace po::archiver {

void QuitProgram(int exit_code) { throw ShelverQuit{exit_code}; }

void QuitWithMessage(std::string_view text, int exit_code) {
  PrintText(text);
  QuitProgram(exit_code);
}

void PrintText(std::string_view text) { std::cout << ToConsoleText(text); }

}  // namespace po::archiver
