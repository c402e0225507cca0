// SHOWBOOK: lists the post office directory.

#include "engine/engine_error.h"
#include "tools/showbook/showbook.h"

int main(int argc, char** argv) {
  try {
    return po::RunTool(argc, argv, po::showbook::Spec(), po::showbook::Job);
  } catch (const po::FatalEngineError& error) {
    return error.ExitStatus();
  }
}
