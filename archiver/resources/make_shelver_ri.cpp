// Writes SHELVER.RI, SHELVER's resource file, from the texts built into the
// archiver. Run by the build: make_shelver_ri <output file>.

#include <fstream>
#include <iostream>

#include "archiver/resource_file.h"
#include "archiver/resource_texts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_shelver_ri <output file>\n";
    return 2;
  }
  const std::string bytes = po::archiver::EncodeResourceFile(po::archiver::BuiltInResourceGroups());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "make_shelver_ri: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
