// PRUNEBOX: cleans the logged-in user's inbox of the messages that an
// archive file already holds.

#include "tools/prunebox/prunebox.h"

int main(int argc, char** argv) {
  return po::ToolMain(argc, argv, po::prunebox::Table(), po::prunebox::Job);
}
