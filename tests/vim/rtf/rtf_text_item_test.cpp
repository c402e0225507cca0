// A rich-text document through a stored text item: its lines and runs
// written to the item's text and attribute streams as the item writer
// stores them, the message stored, and the item written back as RTF from
// its streams.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/base/engine_profile.h"
#include "engine/flat/flat_api.h"
#include "tests/messages/compose_fixture.h"
#include "tests/vim/rtf/rtf_documents.h"
#include "vim/item_sink.h"
#include "vim/rtf/rtf_reader.h"
#include "vim/rtf/rtf_writer.h"

namespace po::vim::test {
namespace {

using po::test::Object;

constexpr std::int32_t kTextStream = 2;
constexpr std::int32_t kRunsStream = 1;
constexpr AttributeCode kStreamSize = 0x4000001F;

// Lets unique_ptr close a stream when its scope ends, also when a failed ASSERT leaves the test
// early.
struct StreamCloser {
  void operator()(ItemStream* s) const { CloseItemStream(s); }
};
using Stream = std::unique_ptr<ItemStream, StreamCloser>;

// The member initialiser reads the current engine profile before the constructor body switches to
// kVim; the destructor puts it back, so that later tests in the same process are not left on this
// one's profile.
class RtfTextItemTest : public po::test::ComposeTest {
 protected:
  RtfTextItemTest() : profile_(CurrentEngineProfile()) { SetEngineProfile(EngineProfile::kVim); }
  ~RtfTextItemTest() override { SetEngineProfile(profile_); }
  void SetUp() override { Start(); }

  EngineProfile profile_;
};

TEST_F(RtfTextItemTest, AStoredItemWritesTheDocumentItWasReadFrom) {
  const std::string document =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Tms Rmn;}}\\cf0 Plain, \\b bold\\b0  and {\\cf4 red}.\\par\n"
      "\\i Italic\\i0  \\'e9t\\'e9\\tab tabbed\\line next\\par}";
  {
    // This inner block closes the streams and the item list before Store() runs below. The handles
    // must not outlive it.
    Object items = Open(message_.get(), object_type::kItems);
    ASSERT_EQ(AddNamedEntry(items.get(), "Rich"), 0);
    Stream text(OpenItemStream(items.get(), kTextStream, 0));
    Stream runs(OpenItemStream(items.get(), kRunsStream, 0));
    ASSERT_TRUE(text && runs);
    MemoryRtfInput input(document);
    // One state serves the header and every line, because character formatting carries over from
    // one line to the next.
    RtfReaderState state;
    ASSERT_TRUE(ReadRtfHeader(input, state));
    char line[kRtfLineBuffer];
    // The runs buffer is sized from the line buffer, so the two must change together.
    std::uint8_t line_runs[RtfRunsBufferSize(kRtfLineBuffer)];
    std::uint16_t runs_length = 0;
    while (ReadRtfLine(input, line, sizeof line, line_runs, &runs_length, state)) {
      // The line is measured up to its terminating zero, which is not written to the stream; the
      // runs hold zero bytes as data and therefore come with a length of their own.
      const auto length = static_cast<std::uint32_t>(std::string_view(line).size());
      ASSERT_EQ(WriteItemStream(text.get(), line, length), length);
      ASSERT_EQ(WriteItemStream(runs.get(), line_runs, runs_length), runs_length);
    }
  }
  ASSERT_EQ(Store().error, 0);

  po::test::RecordMessage stored(session(), record().slot(), record().expected_sequence());
  Object items = Open(&stored, object_type::kItems);
  items->SetCurrent(FirstEntry(items.get()));
  Stream text(OpenItemStream(items.get(), kTextStream, 1));
  Stream runs(OpenItemStream(items.get(), kRunsStream, 1));
  ASSERT_TRUE(text && runs);
  std::uint32_t text_length = 0;
  std::uint32_t runs_length = 0;
  // The writer is given both stream lengths, so they are asked of the stored streams instead of
  // being remembered from the writing.
  ASSERT_EQ(GetItemStreamAttribute(text.get(), kStreamSize, &text_length, sizeof text_length), 0);
  ASSERT_EQ(GetItemStreamAttribute(runs.get(), kStreamSize, &runs_length, sizeof runs_length), 0);
  std::string buffer(4096, '\0');
  VimBufferDesc desc{};
  desc.buffer = buffer.data();
  desc.size = static_cast<std::uint32_t>(buffer.size());
  ItemSink sink(nullptr, desc, 0, false);
  ASSERT_EQ(WriteRtfDocument(sink, text.get(), text_length, runs.get(), runs_length), 0u);
  // Cuts the buffer to the bytes written: 4096 less what the sink has left.
  buffer.resize(buffer.size() - sink.remaining());

  const ReadDocument original = ReadWholeDocument(document);
  const ReadDocument again = ReadWholeDocument(buffer);
  ASSERT_EQ(original.lines.size(), 3u);
  std::vector<ReadLine> expected = original.lines;
  expected.push_back(ReadLine{});  // the written document's closing \par
  EXPECT_EQ(again.lines, expected);
  // The tab becomes spaces up to the next multiple of eight: "Italic \xE9t\xE9" is 10 characters,
  // so 6 spaces bring "tabbed" to column 16. \line ends the line just as \par does, which makes
  // three lines in all.
  EXPECT_EQ(original.lines[1].text, "Italic \xE9t\xE9      tabbed");
}

}  // namespace
}  // namespace po::vim::test
