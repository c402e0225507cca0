#pragma once
// How the archiver's engine ends the program on a fault it cannot survive:
// the message goes to standard output, then the program's way out runs with
// the exit code. The start-up installs its own way out (QuitProgram); until
// then, and in tests that want a real exit, the default abandons every open
// database file without writing a page and exits.

#include <functional>
#include <string_view>

namespace po::archiver {

// Called with the exit code; it should not return (when it does, the
// process exits with the code). A test may install one that throws.
using QuitFunction = std::function<void(int code)>;

// Installs the way out; an empty function puts the default back.
void SetQuitFunction(QuitFunction quit);

// Prints `text` (which carries its own line end) on standard output and
// ends the program with `code`.
[[noreturn]] void EndProgram(std::string_view text, int code);

// Prints a text on standard output. Texts are code page bytes, shown in
// the locale's character set. Every message of the archiver goes this way;
// the start-up checks at its end that all of it could be written.
void PrintText(std::string_view text);

// The default way out: every open database file is abandoned (its changed
// pages dropped unwritten, its lock released, its handle closed), then the
// process exits with `code`.
[[noreturn]] void AbandonFilesAndExit(int code);

}  // namespace po::archiver
