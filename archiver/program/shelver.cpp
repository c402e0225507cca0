// SHELVER: archives the folders of a user's mailbox into archive files.

#include "archiver/program_flow.h"

int main(int argc, char** argv) { return po::archiver::ShelverMain(argc, argv); }
