// SHOWBOOK: lists the post office directory.

#include "tools/showbook/showbook.h"

int main(int argc, char** argv) {
  return po::ToolMain(argc, argv, po::showbook::Table(), po::showbook::Job);
}
