// Writes the seed corpora of the fuzz targets from the demonstration post
// office of the sample builder: the page image of its dirvault, and the
// plain bytes of its first mailbox file and of its dirvault for the titled
// lists. Usage: make_fuzz_seeds <corpus directory>; a target's seeds go to
// <corpus directory>/<target>/seed-*.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archiver/resource_file.h"
#include "archiver/resource_texts.h"
#include "engine/base/engine_error.h"
#include "engine/files/column_scramble.h"
#include "engine/files/db_page.h"
#include "engine/session/session.h"
#include "messages/record/head_strm.h"
#include "messages/record/msg_record_header.h"
#include "fuzz/support/fuzz_office.h"
#include "tests/messages/pcx_images.h"

using namespace po;

namespace {

void WriteSeed(const std::string& corpus, const std::string& target, const std::string& name,
               const std::vector<std::uint8_t>& bytes) {
  const std::string dir = corpus + "/" + target;
  std::filesystem::create_directories(dir);
  std::ofstream out(dir + "/seed-" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The titled target's input: the selector byte, then the file's bytes at
// their offsets (the key page zero).
std::vector<std::uint8_t> TitledInput(std::uint8_t selector, const std::vector<std::uint8_t>& image) {
  std::vector<std::uint8_t> out{selector};
  out.insert(out.end(), image.begin(), image.begin() + DbPage::kSize);
  out.insert(out.end(), DbPage::kSize, 0);
  out.insert(out.end(), image.begin() + DbPage::kSize, image.end());
  return out;
}

// The first stored record of msgvault in record order, its units
// unscrambled (the office's files are plain, only column-scrambled).
std::vector<std::uint8_t> FirstMessageRecord(fuzz::FuzzOffice& office) {
  Session session(office.directory(), "", 0, 0);
  if (session.OpenPostOffice() != err::kOk) return {};
  HeadStrm probe(&session, 1, 0);
  if (probe.Load() == 0) return {};
  const MsgRecordHeader header = probe.header();
  const std::string& stored = office.Original(fuzz::kMsgvault);
  const std::size_t at = static_cast<std::size_t>(probe.position());
  const std::size_t cuts[] = {0, 32, header.header_part_length, header.trailing_offset, header.total_length};
  if (at + header.total_length > stored.size()) return {};
  std::vector<std::uint8_t> record(header.total_length);
  for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
    const std::size_t n = cuts[i + 1] - cuts[i];
    ColumnScramble::Unscramble(reinterpret_cast<const std::uint8_t*>(stored.data()) + at + cuts[i],
                               record.data() + cuts[i], n);
  }
  return record;
}

// An archive file of the office's first stored records, as an append
// writes them: each record's bytes as msgvault holds them (the office's
// files are plain, so only their column scramble is left), one behind the
// other.
std::vector<std::uint8_t> ArchiveOfFirstRecords(fuzz::FuzzOffice& office, std::uint32_t records) {
  Session session(office.directory(), "", 0, 0);
  if (session.OpenPostOffice() != err::kOk) return {};
  const std::string& stored = office.Original(fuzz::kMsgvault);
  std::vector<std::uint8_t> archive;
  for (std::uint32_t slot = 1; slot <= records; ++slot) {
    HeadStrm probe(&session, slot, 0);
    if (probe.Load() == 0) break;
    const std::size_t at = static_cast<std::size_t>(probe.position());
    const std::size_t total = probe.header().total_length;
    if (at + total > stored.size()) break;
    archive.insert(archive.end(), stored.begin() + static_cast<std::ptrdiff_t>(at),
                   stored.begin() + static_cast<std::ptrdiff_t>(at + total));
  }
  return archive;
}

std::vector<std::uint8_t> Bytes(std::uint8_t selector, const std::string& text) {
  std::vector<std::uint8_t> out{selector};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// The content target's seeds: stored text records, Group 3 lines with
// their bytes per line, a PCX file to import, stored fax content of both
// encodings.
void WriteContentSeeds(const std::string& corpus) {
  const std::string text = std::string("\x00\x09\xE8\x07Hello", 9) + std::string("\x00\x08\xE8\x07+\x01\x02x", 8) +
                           std::string("\x00\x04\xE1\x06", 4);
  WriteSeed(corpus, "content", "stored-text", Bytes(0, text));
  const test::Bitmap picture = test::MakeBitmap(200, 6, 7);
  const std::uint32_t bytes = picture.bytes_per_line;
  const std::string width{static_cast<char>(bytes & 0xFF), static_cast<char>(bytes >> 8)};
  WriteSeed(corpus, "content", "group3-lines", Bytes(1, width + test::Group3Lines(picture, bytes * 8)));
  WriteSeed(corpus, "content", "pcx-import", Bytes(2, test::PcxFile(picture)));
  WriteSeed(corpus, "content", "stored-pcx", Bytes(3, test::PcxFile(picture)));
  WriteSeed(corpus, "content", "stored-group3",
            Bytes(3, test::PcxHeaderBytes(200, 6, 0, 3, 1) + test::Group3Lines(picture, bytes * 8)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus directory>\n");
    return 2;
  }
  const std::string corpus = argv[1];
  fuzz::FuzzOffice& office = fuzz::FuzzOffice::Get();
  const auto dirvault = office.PagedFileImage(fuzz::kDirvault, office.root_source());
  const auto mailbox = office.PagedFileImage(fuzz::kFirstMailbox, office.dirvault_cipher());
  WriteSeed(corpus, "directory", "dirvault", dirvault);
  WriteSeed(corpus, "mailbox", "usr00001", mailbox);
  WriteSeed(corpus, "message_record", "first-record", FirstMessageRecord(office));
  WriteSeed(corpus, "titled", "mailbox", TitledInput(0, mailbox));
  WriteSeed(corpus, "archive", "one-record", ArchiveOfFirstRecords(office, 1));
  WriteSeed(corpus, "archive", "three-records", ArchiveOfFirstRecords(office, 3));
  WriteSeed(corpus, "titled", "mailbox-administrator", TitledInput(2, mailbox));
  WriteSeed(corpus, "titled", "dirvault", TitledInput(1, dirvault));
  WriteSeed(corpus, "page_check", "key-page",
            std::vector<std::uint8_t>(office.Original(fuzz::kDirvault).begin() + DbPage::kSize,
                                      office.Original(fuzz::kDirvault).begin() + 2 * DbPage::kSize));
  WriteSeed(corpus, "records", "dirvault-head", std::vector<std::uint8_t>(dirvault.begin(), dirvault.begin() + 1024));
  const std::string options = std::string("\x00/AUTO\0/Njohn\0-ARCHIVE/c:\\x\0word", 33);
  WriteSeed(corpus, "option_parser", "tool-line", std::vector<std::uint8_t>(options.begin(), options.end()));
  const std::string names = std::string("\x0fSmith , John  x\x0bJohn Smith ", 29);
  WriteSeed(corpus, "names", "two-part", std::vector<std::uint8_t>(names.begin(), names.end()));
  const std::string resources = '\0' + archiver::EncodeResourceFile(archiver::BuiltInResourceGroups());
  WriteSeed(corpus, "shelver_config", "shelver-ri", std::vector<std::uint8_t>(resources.begin(), resources.end()));
  const std::string ini = "\x01; settings\r\n[]\r\nCMD=/FOLDERS\r\n[SHELVER]\nTEMP = c:\\tmp\n";
  WriteSeed(corpus, "shelver_config", "ini", std::vector<std::uint8_t>(ini.begin(), ini.end()));
  WriteContentSeeds(corpus);
  std::vector<std::uint8_t> shelver_dirvault{0};
  shelver_dirvault.insert(shelver_dirvault.end(), dirvault.begin(), dirvault.end());
  WriteSeed(corpus, "shelver_pages", "dirvault", shelver_dirvault);
  std::vector<std::uint8_t> shelver_mailbox{1};
  shelver_mailbox.insert(shelver_mailbox.end(), mailbox.begin(), mailbox.end());
  WriteSeed(corpus, "shelver_pages", "usr00001", shelver_mailbox);
  return 0;
}
