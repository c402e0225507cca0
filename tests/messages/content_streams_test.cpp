// Content streams: the entries a new stream makes, writing, seeking,
// reading and copying composed and stored streams, their scratch files,
// and streams that name bytes they do not have.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include "engine/base/byte_order.h"
#include "engine/files/crypt.h"
#include "messages/record/stream_entry.h"
#include "messages/record/temp_stream_files.h"
#include "tests/messages/compose_fixture.h"

namespace po::test {
namespace {

class StreamsTest : public ComposeTest {
 protected:
  void SetUp() override { Start(); }
};

TEST_F(StreamsTest, NewStreamsMakeEntriesInTheirLayoutWithConsecutiveNumbers) {
  Object items = Open(message_.get(), object_type::kItems);
  Object item = AddItem(items, "Plan");
  Seg& streams = As<Seg>(item);
  ASSERT_EQ(streams.Add(nullptr, 1, nullptr), err::kOk);
  ASSERT_EQ(streams.Add(nullptr, 0, nullptr), err::kOk);
  // Add leaves the new entry current, so these five bytes belong to the second stream, and the
  // first keeps length 0.
  ASSERT_EQ(streams.WriteStream(5, "hello", false), 5u);

  const MsgRecordHeader h = record().header();
  EXPECT_EQ(h.entry_count, 2u);
  EXPECT_EQ(h.stream_number, 2u);
  // The entries start at byte 32 of the record and take 20 bytes each, which puts the second at
  // 52.
  const std::uint8_t* first = record().bytes() + 32;
  // The two expected entries differ at three offsets: the stream number at 6 (1, then 2), the
  // second argument of Add at 10 (1, then 0) and the length at 12 (0, then 5), low byte first.
  const std::uint8_t expected_first[20] = {6, 18, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(first, first + 20), std::vector<std::uint8_t>(expected_first, expected_first + 20));
  const std::uint8_t* second = record().bytes() + 52;
  const std::uint8_t expected_second[20] = {6, 18, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(second, second + 20),
            std::vector<std::uint8_t>(expected_second, expected_second + 20));

  const std::vector<std::string> files = ScratchFiles();
  ASSERT_EQ(files.size(), 2u);
  // Eight upper-case hexadecimal digits, ".S" and the stream number.
  auto stream_number_of = [](const std::string& name) {
    // The first character that is no hexadecimal digit must be the dot at index 8, so a lower-case
    // or shorter number fails. A name of another form comes back in angle brackets, which makes
    // the failed comparison print it.
    const bool hex = name.size() == 12 && name.find_first_not_of("0123456789ABCDEF") == 8;
    return hex && name.compare(8, 2, ".S") == 0 ? name.substr(10) : "<" + name + ">";
  };
  EXPECT_EQ(stream_number_of(files[0]), "01");
  EXPECT_EQ(stream_number_of(files[1]), "02");
  EXPECT_EQ(files[0].substr(0, 8), files[1].substr(0, 8)) << "one record, one number";
  struct stat st {};
  ASSERT_EQ(stat(scratch_.File(files[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The list is opened on the message itself, with no item between them, so a new entry would have
// no item to belong to. Add must refuse before it touches the record or makes a file.
TEST_F(StreamsTest, AStreamListOverAWholeMessageAddsNothing) {
  Object streams = Open(message_.get(), object_type::kContentStreams);
  EXPECT_EQ(As<Seg>(streams).Add(nullptr, 0, nullptr), err::kFailure);
  EXPECT_EQ(record().header().entry_count, 0u) << "no entry with item index -1";
  EXPECT_EQ(record().FindField(0x40), 0u);
  EXPECT_TRUE(ScratchFiles().empty());
}

TEST_F(StreamsTest, AnEntryCountThatTheRecordDoesNotHoldMakesNoEntry) {
  Object items = Open(message_.get(), object_type::kItems);
  Object item = AddItem(items, "Miscounted");
  MsgRecordHeader h = record().header();
  // The count is what tells where the existing entries end. With 3 claimed and none present, that
  // place would lie inside or beyond other data, so Add has to give up with the loaded length
  // unchanged.
  h.entry_count = 3;  // but no entry at all
  record().set_header(h);
  const std::uint32_t loaded = record().LoadedLength();
  EXPECT_EQ(As<Seg>(item).Add(nullptr, 0, nullptr), err::kFailure);
  EXPECT_EQ(record().LoadedLength(), loaded) << "nothing inserted in the middle of another field";
}

TEST_F(StreamsTest, AListBoundToAnItemShowsOnlyItsStreams) {
  Object items = Open(message_.get(), object_type::kItems);
  Object first = AddItem(items, "One");
  ASSERT_EQ(As<Seg>(first).Add(nullptr, 0, nullptr), err::kOk);
  Object second = AddItem(items, "Two");
  ASSERT_EQ(As<Seg>(second).Add(nullptr, 1, nullptr), err::kOk);
  ASSERT_EQ(As<Seg>(second).Add(nullptr, 0, nullptr), err::kOk);
  // A stream list takes the item that is current when the list is opened, hence the selection
  // before Open. Item 2 has two streams; the list opened on the message below counts 1 + 2 = 3.
  items->SetCurrent(2);
  Object again = Open(items.get(), object_type::kContentStreams);
  EXPECT_EQ(CountEntries(again.get()), 2u);
  Object all = Open(message_.get(), object_type::kContentStreams);
  EXPECT_EQ(CountEntries(all.get()), 3u);
}

// Once the last entry is gone, the current index must drop to 0, which stands for no entry, and
// the header's count must follow.
TEST_F(StreamsTest, DeletingTheOnlyEntryLeavesNoneAndRemovesItsFile) {
  Object items = Open(message_.get(), object_type::kItems);
  Object item = AddItem(items, "Only");
  Seg& streams = As<Seg>(item);
  ASSERT_EQ(streams.Add(nullptr, 0, nullptr), err::kOk);
  ASSERT_EQ(ScratchFiles().size(), 1u);
  EXPECT_EQ(streams.Delete(), err::kOk);
  EXPECT_EQ(streams.Count(), 0u);
  EXPECT_EQ(streams.Current(), 0u);
  EXPECT_EQ(record().header().entry_count, 0u);
  EXPECT_TRUE(ScratchFiles().empty());
}

// Written, sought, read and copied while composed and again once stored,
// on plain files and on the real cipher.
class StreamBytesTest : public ComposeTest, public ::testing::WithParamInterface<std::uint8_t> {
 protected:
  void SetUp() override { Start(GetParam()); }
};

TEST_P(StreamBytesTest, ComposedAndStoredStreamsReadSeekAndCopyAlike) {
  const std::string bytes = Pattern(9000, 5);
  Object items = Open(message_.get(), object_type::kItems);
  Object item = AddItem(items, "Data");
  Seg& streams = As<Seg>(item);
  ASSERT_EQ(streams.Add(nullptr, 0, nullptr), err::kOk);
  ASSERT_TRUE(WriteUnits(streams, bytes));
  ASSERT_EQ(streams.SeekStream(0, 0), err::kOk);
  const std::string composed_copy = scratch_.File("copy");
  // Runs twice on the same list, so it may not rely on where the stream stands when it begins. An
  // ASSERT in here leaves the lambda, not the test.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(streams.SeekStream(9000, 0), err::kFailure) << "to the length";
    EXPECT_EQ(streams.SeekStream(8999, 0), err::kOk);
    EXPECT_EQ(streams.stream_position(), 8999u);
    // Origin 1 counts from the current position: 8999 + 2 = 9001 is beyond the 9000 bytes. A
    // refused seek must leave the position as it was.
    EXPECT_EQ(streams.SeekStream(2, 1), err::kFailure) << "past the end";
    EXPECT_EQ(streams.stream_position(), 8999u);
    EXPECT_EQ(streams.SeekStream(0, 0), err::kOk);
    EXPECT_TRUE(ReadUnits(streams) == bytes);
    std::uint8_t byte = 0;
    EXPECT_EQ(streams.ReadStream(1, &byte, false), 0u) << "at the end";
    ASSERT_EQ(streams.SeekStream(512, 0), err::kOk);
    std::string unit(512, '\0');
    ASSERT_EQ(streams.ReadStream(512, unit.data(), true), 512u);
    EXPECT_TRUE(unit == bytes.substr(512, 512)) << "a unit read where it was written";

    Crypt target(session(), composed_copy, nullptr);
    // On the second pass the file from the first is still there, so Create has to succeed over an
    // existing file.
    ASSERT_TRUE(target.Create());
    // The stream stands at 1024 here, after the unit read from 512, yet the full 9000 bytes are
    // expected: copying starts from the beginning by itself. The last chunk is 9000 - 8192 = 808
    // bytes.
    EXPECT_EQ(streams.CopyStreamTo(target, false), 9000u) << "3 chunks of 4,096 bytes, the last shorter";
    target.Close();
    Crypt copy(session(), composed_copy, nullptr);
    ASSERT_TRUE(copy.Open(kOpenReadOnly));
    std::string copied(9000, '\0');
    std::string units;
    // Reads the copy in the units WriteUnits used: 17 of 512 bytes and a last one of 296. Other
    // boundaries would not match the transposition.
    for (std::uint32_t at = 0; at < 9000; at += 512) {
      const std::uint32_t n = std::min<std::uint32_t>(512, 9000 - at);
      ASSERT_EQ(copy.ReadScrambled(reinterpret_cast<std::uint8_t*>(copied.data()) + at, n), n);
    }
    EXPECT_TRUE(copied == bytes) << "the copy keeps the stored form unit for unit";
  };
  check("composed");
  ASSERT_EQ(Store().error, err::kOk);
  EXPECT_TRUE(ScratchFiles() == std::vector<std::string>{"copy"}) << "the stream's scratch file went";
  check("stored, through the same list");

  // Opened by slot and sequence number, this message shares no open stream or loaded record with
  // the one that composed it, so the bytes must come from what Store wrote.
  RecordMessage stored(session(), record().slot(), record().expected_sequence());
  Object stored_items = Open(&stored, object_type::kItems);
  Object stored_streams = Open(stored_items.get(), object_type::kContentStreams);
  EXPECT_TRUE(ReadUnits(As<Seg>(stored_streams)) == bytes) << "a fresh reader of the stored record";
  EXPECT_EQ(As<Seg>(stored_streams).WriteStream(3, "new", false), 0u) << "a stored stream is never written";
}

TEST_P(StreamBytesTest, AStoredStreamReadsByteByByteInItsUnits) {
  const std::string bytes = Pattern(700, 8);  // a unit of 512 and one of 188
  Object items = Open(message_.get(), object_type::kItems);
  Object item = AddItem(items, "Bytes");
  Seg& streams = As<Seg>(item);
  ASSERT_EQ(streams.Add(nullptr, 0, nullptr), err::kOk);
  ASSERT_TRUE(WriteUnits(streams, bytes));
  ASSERT_EQ(Store().error, err::kOk);
  // The writes left the stream at its end. Flushing closes it, so the first byte asked for below
  // opens the stored stream at 0.
  streams.FlushStream();
  ScrambleBuffer buffer;
  std::string back;
  // The same buffer goes through all 700 calls, which cross from the first unit to the second at
  // byte 512.
  for (std::size_t i = 0; i < bytes.size(); ++i) back.push_back(static_cast<char>(streams.GetScrambledByte(buffer)));
  EXPECT_TRUE(back == bytes);
  EXPECT_EQ(streams.stream_position(), 700u);
  // The zero returned at the end looks like a zero byte of data. A caller has to tell the two
  // apart by position and length.
  EXPECT_EQ(streams.GetScrambledByte(buffer), 0u) << "at the end";
}

TEST_P(StreamBytesTest, AnEmptyStreamHasNoPlaceToSeek) {
  Object items = Open(message_.get(), object_type::kItems);
  Object item = AddItem(items, "Empty");
  Seg& streams = As<Seg>(item);
  ASSERT_EQ(streams.Add(nullptr, 0, nullptr), err::kOk);
  // A seek must land below the length, as with 9000 in the test above. With length 0 even offset 0
  // is refused, whatever the origin.
  for (int origin : {0, 1, 2}) EXPECT_EQ(streams.SeekStream(0, origin), err::kFailure) << origin;
}

INSTANTIATE_TEST_SUITE_P(Ciphers, StreamBytesTest, ::testing::Values(0, 2));

// WriteStream splits 1024 bytes into two pieces, and here the first one succeeds. The call must
// still report 0 rather than 512 and keep position and length at 0, so that the next write starts
// over at the same place.
TEST_F(StreamsTest, AShortWriteCountsNothingAndShiftsNothing) {
  Object items = Open(message_.get(), object_type::kItems);
  Object item = AddItem(items, "Short");
  Seg& streams = As<Seg>(item);
  ASSERT_EQ(streams.Add(nullptr, 0, nullptr), err::kOk);
  const std::string first = Pattern(1024, 1);
  faults_.FailNth(FaultOp::kWrite, 2, kDosWriteFault);  // the second 512-byte piece
  EXPECT_EQ(streams.WriteStream(1024, first.data(), true), 0u);
  EXPECT_EQ(streams.stream_position(), 0u);
  EXPECT_EQ(streams.stream_length(), 0u);
  // Seeds 1 and 2 give bytes that differ by 7 at every index, so anything left over from the
  // failed write would show.
  const std::string second = Pattern(1024, 2);
  ASSERT_EQ(streams.WriteStream(1024, second.data(), true), 1024u);
  ASSERT_EQ(streams.SeekStream(0, 0), err::kOk);
  std::string back(1024, '\0');
  ASSERT_EQ(streams.ReadStream(1024, back.data(), true), 1024u);
  EXPECT_TRUE(back == second);
}

TEST_F(StreamsTest, AfterAFlushTheEntryReadsFromTheStoredRecord) {
  Object items = Open(message_.get(), object_type::kItems);
  Object item = AddItem(items, "Flushed");
  Seg& streams = As<Seg>(item);
  ASSERT_EQ(streams.Add(nullptr, 0, nullptr), err::kOk);
  ASSERT_EQ(streams.WriteStream(6, "stored", false), 6u);
  // With the stream closed, the next read has to find its source again through the entry. After
  // Store that source is the record's body, and the entry's position is no longer 0.
  EXPECT_EQ(streams.FlushStream(), err::kOk);
  EXPECT_FALSE(streams.has_open_stream());
  ASSERT_EQ(Store().error, err::kOk);
  char back[6] = {};
  ASSERT_EQ(streams.ReadStream(6, back, false), 6u) << "opened afresh, from the record's body";
  EXPECT_EQ(std::string(back, 6), "stored");
  EXPECT_NE(StreamEntry(streams.CurrentEntryField()).position(), 0u);
}

TEST_F(StreamsTest, AScratchFileThatCannotBeCreatedIsNoSuccess) {
  Object items = Open(message_.get(), object_type::kItems);
  Object item = AddItem(items, "Nowhere");
  Seg& streams = As<Seg>(item);
  // Add makes the entry before the file, so this failure leaves a counted entry with no stream.
  // Its result 1 differs from kOk; later transfers move nothing and report kNoContent.
  faults_.FailNth(FaultOp::kCreate, 1, kDosAccessDenied);
  EXPECT_EQ(streams.Add(nullptr, 0, nullptr), 1) << "the entry is there, its stream is not";
  EXPECT_EQ(streams.Count(), 1u);
  EXPECT_EQ(streams.WriteStream(3, "abc", false), 0u);
  EXPECT_EQ(streams.stream_error(), err::kNoContent);
  EXPECT_TRUE(ScratchFiles().empty());
}

TEST_F(StreamsTest, NamesAlreadyTakenAreLeftAloneAndTheNextIsUsed) {
  Object items = Open(message_.get(), object_type::kItems);
  Object item = AddItem(items, "Careful");
  Seg& streams = As<Seg>(item);
  TempStreamFiles& files = *record().StreamFiles();
  const auto bare = [](const std::string& name) { return name.substr(2); };  // without ".\"
  const std::string taken = bare(TempStreamFiles::NameFor(files.next_number(), 1));
  // The two names use the next number and the one after it, so the new stream has to step past
  // both. The second is a symbolic link because creating a file through a link would write to the
  // link's target.
  const std::string linked = bare(TempStreamFiles::NameFor(files.next_number() + 1, 1));
  scratch_.WriteFile(taken, "somebody's");
  TempDir elsewhere;
  elsewhere.WriteFile("target", "do not touch");
  ASSERT_EQ(symlink(elsewhere.File("target").c_str(), scratch_.File(linked).c_str()), 0);

  ASSERT_EQ(streams.Add(nullptr, 0, nullptr), err::kOk);
  ASSERT_EQ(streams.WriteStream(4, "mine", false), 4u);
  EXPECT_EQ(scratch_.ReadFile(taken), "somebody's");
  EXPECT_EQ(elsewhere.ReadFile("target"), "do not touch");
  // Three names: the file already there, the link and the stream's own file.
  EXPECT_EQ(ScratchFiles().size(), 3u);
  // The lists were opened under the message, so they are released before it.
  item.reset();
  items.reset();
  message_.reset();  // the message is dropped without being stored
  // ScratchFiles sorts its names, hence min and max to put the expected pair in the same order.
  EXPECT_EQ(ScratchFiles(), (std::vector<std::string>{std::min(taken, linked), std::max(taken, linked)}))
      << "only its own file goes";
  EXPECT_EQ(elsewhere.ReadFile("target"), "do not touch");
}

TEST_F(StreamsTest, TheFatalPathRemovesScratchFiles) {
  Object items = Open(message_.get(), object_type::kItems);
  Object item = AddItem(items, "Doomed");
  ASSERT_EQ(As<Seg>(item).Add(nullptr, 0, nullptr), err::kOk);
  ASSERT_EQ(ScratchFiles().size(), 1u);
  // The item, the list and the message are all still alive when the files are checked, so it is
  // the fatal path that removes the file and not a destructor.
  EXPECT_EQ(FatalCode([&] { Session::Fail(session(), err::kSeekFailed); }), err::kSeekFailed);
  EXPECT_TRUE(ScratchFiles().empty());
}

TEST_F(StreamsTest, AnEntryWithoutItsStreamMovesNoBytes) {
  Object items = Open(message_.get(), object_type::kItems);
  Object item = AddItem(items, "Lost");
  Seg& streams = As<Seg>(item);
  ASSERT_EQ(streams.Add(nullptr, 0, nullptr), err::kOk);
  StreamEntry(streams.CurrentEntryField()).set_stream_number(9);  // a number no file was made for
  // Closes the stream that Add opened. Without this the read would go on using the open file and
  // not look up number 9.
  streams.FlushStream();
  char byte = 0;
  EXPECT_EQ(streams.ReadStream(1, &byte, false), 0u);
  EXPECT_EQ(streams.stream_error(), err::kNoContent);
  EXPECT_EQ(streams.SeekStream(0, 0), err::kFailure);
  // The list has one entry, so index 7 selects nothing, and both the seek and the copy below must
  // cope with a missing entry as well as a missing stream.
  streams.SetCurrent(7);  // no entry at all
  EXPECT_EQ(streams.ReadStream(1, &byte, false), 0u);
  EXPECT_EQ(streams.SeekStream(0, 0), err::kFailure);
  Crypt target(session(), scratch_.File("none"), nullptr);
  EXPECT_EQ(streams.CopyStreamTo(target, false), 0u);
}

}  // namespace
}  // namespace po::test
