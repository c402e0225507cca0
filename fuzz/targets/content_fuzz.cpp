// The decoders of item content, the first input byte picking which:
//   0  stored text: the rest converted into DOS text; every input byte is
//      read at most once and gives at most three output bytes
//   1  Group 3 coded lines: a 16-bit bytes per line, then the coded bytes,
//      decoded line by line; nothing is written past the line
//   2  a PCX file imported into a fax item of a new message of the fuzz
//      office, and what was stored exported again as a PCX file, as a raw
//      file and in pieces
//   3  stored fax content: the rest stored as the item's content stream
//      (header unit, then 512-byte units) and exported the same ways
// Every answer is 0 or an error code; a crash, a hang or a sanitizer
// report is not.

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/base/engine_error.h"
#include "engine/flat/flat_api.h"
#include "engine/session/session.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_office.h"
#include "messages/items/item.h"
#include "messages/items/seg.h"
#include "messages/record/stream_entry.h"
#include "messages/streams/filter.h"
#include "messages/streams/grp3_decode.h"
#include "messages/streams/pcx_file.h"
#include "messages/streams/stored_text.h"
#include "tests/support/record_message.h"

using namespace po;

namespace {

// Hands out bytes from memory one at a time, as the stored-content reader
// does for the decoder.
class BytesReader : public Filter {
 public:
  explicit BytesReader(std::vector<std::uint8_t> bytes)
      : Filter(static_cast<EngineObject*>(nullptr)), bytes_(std::move(bytes)) {}
  std::int32_t Read(std::int32_t, std::uint32_t n, void* buffer) override {
    if (n != 1 || at_ >= bytes_.size()) return 0;
    *static_cast<std::uint8_t*>(buffer) = bytes_[at_++];
    return 1;
  }
  std::int32_t Write(std::int32_t, std::uint32_t, const void*) override { return 0; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

void ConvertText(fuzz::FuzzInput& input) {
  const std::vector<std::uint8_t> bytes = input.Rest();
  std::size_t at = 0;
  std::size_t out = 0;
  ConvertStoredText(
      [&](std::uint8_t* b) {
        if (at >= bytes.size()) return false;
        *b = bytes[at++];
        return true;
      },
      [&](std::uint8_t) { return ++out <= 3 * bytes.size(); });
  fuzz::Require(at <= bytes.size(), "no byte read twice");
  fuzz::Require(out <= 3 * bytes.size(), "at most three bytes out of each");
}

void DecodeGroup3(fuzz::FuzzInput& input) {
  PcxHeader header;
  const std::uint16_t bytes = input.Word();
  header.SetWord(pcx_at::kBytesPerLine, bytes);
  BytesReader reader(input.Rest());
  Grp3Decode decoder(&reader, &header);
  constexpr std::uint32_t kGuard = 16;
  std::vector<std::uint8_t> line(std::uint32_t{bytes} + kGuard, 0x77);
  std::uint32_t lines = 0;
  while (decoder.Read(1, bytes, line.data()) == bytes && bytes != 0) {
    fuzz::Require(++lines <= 1u << 20, "the lines end");
  }
  for (std::uint32_t i = bytes; i < line.size(); ++i) fuzz::Require(line[i] == 0x77, "nothing past the line");
}

bool KnownResult(std::int32_t result) {
  return result == err::kOk || result == err::kFailure || result == err::kNoDiskSpace ||
         result == err::kInvalidFile;
}

// What a reader of the stored content does: export as PCX, raw, and read
// it in pieces.
void ExportStoredFax(EngineObject* items, const std::string& scratch) {
  for (std::int32_t mode : {3, 12}) {
    PCXFile pcx(items);
    std::string name = scratch + "/out.pcx";
    fuzz::Require(KnownResult(pcx.Read(mode, 0, name.data())), "an export answers 0 or an error");
    ::unlink(name.c_str());
  }
  PCXFile pieces(items);
  std::vector<std::uint8_t> piece(kPcxPiece + kPcxHeaderSize);
  int count = 0;
  while (pieces.Read(9, kPcxPiece, piece.data()) > 0) fuzz::Require(++count <= 100000, "the pieces end");
}

void StoreRaw(EngineObject* items, const std::vector<std::uint8_t>& content) {
  Seg seg(items, kStreamSelector);
  if (seg.Add(nullptr, 0, nullptr) != err::kOk || seg.CurrentEntryField() == nullptr) return;
  StreamEntry(seg.CurrentEntryField()).set_item_type(item_type::kFax);
  std::size_t at = 0;
  while (at < content.size()) {
    const std::size_t unit = at == 0 ? kPcxHeaderSize : 512;
    const auto n = static_cast<std::uint32_t>(std::min(unit, content.size() - at));
    if (seg.WriteStream(n, content.data() + at, true) != n) break;
    at += n;
  }
  seg.FlushStream();
}

const std::string& Scratch() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/pocontentfuzz.XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    return templ;
  }();
  return path;
}

void FaxItem(fuzz::FuzzInput& input, bool import) {
  fuzz::FuzzOffice& office = fuzz::FuzzOffice::Get();
  const std::vector<std::uint8_t> content = input.Rest();
  const std::string scratch = Scratch();
  // Content streams keep their scratch files in the current directory.
  test::ScopedCurrentDirectory here(scratch);
  try {
    Session session(office.directory(), "", 0, 0);
    if (session.OpenPostOffice() != err::kOk || session.Login("Okafor, Chidi", "baobab") != err::kOk) std::abort();
    test::RecordMessage message(&session);
    EngineObject* items = OpenObject(&session, &message, object_type::kItems);
    if (items == nullptr) std::abort();
    if (AddNamedEntry(items, "Fax") == err::kOk) {
      if (import) {
        const std::string in = scratch + "/in.pcx";
        std::FILE* file = std::fopen(in.c_str(), "wb");
        if (file == nullptr) std::abort();
        if (!content.empty()) std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
        PCXFile importer(items);
        const std::int32_t imported = importer.Write(16, 0, in.c_str());
        fuzz::Require(KnownResult(imported), "an import answers 0 or an error");
        ::unlink(in.c_str());
      } else {
        StoreRaw(items, content);
      }
      ExportStoredFax(items, scratch);
    }
    CloseObject(items);
  } catch (const FatalEngineError&) {
  }
  office.Restore();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  switch (input.Byte() % 4) {
    case 0: ConvertText(input); break;
    case 1: DecodeGroup3(input); break;
    case 2: FaxItem(input, true); break;
    default: FaxItem(input, false); break;
  }
  return 0;
}
