#pragma once
// The tools' three kinds of text: report lines on standard output, error
// lines on standard error, and prompts on standard error that the field
// editor then reads an answer after. Texts are code page bytes; on a UTF-8
// locale the bytes above 127 are shown as their UTF-8 characters.

#include <string_view>

namespace po {

// The text and a line end on standard output.
void PrintLine(std::string_view text);
// The text on standard output with no line end (a row finished later).
void PrintText(std::string_view text);
// The text and a line end on standard error.
void PrintErrorLine(std::string_view text);
// The text on standard error, flushed, with no line end.
void PrintPrompt(std::string_view text);
// The text on standard output, flushed, with no line end: a tool's own
// question.
void PrintOutputPrompt(std::string_view text);
// The line end after a prompt answered in line mode.
void PrintPromptLineEnd();
// Flushes standard output (before the field editor writes at the cursor).
void FlushOutput();

// The end of a run: flushes standard output. When any of it could not be
// written (a full disk, a closed descriptor), prints one line saying so on
// standard error and answers 1 for an exit code of 0; otherwise answers
// `exit_code`.
int FinishOutput(int exit_code);

// A DOSCODEPAGE setting other than 437 or 850 is said on standard error
// (code page 437 is used then) rather than taken silently.
void WarnOfUnknownCodePage();

}  // namespace po
