// A message with a text item, a file item and an attached message, stored
// through the engine on an enciphered post office and read back, stream by
// stream, from its recipient's inbox.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/column_scramble.h"
#include "messages/items/item.h"
#include "messages/record/head_buf.h"
#include "tests/messages/compose_fixture.h"
#include "tests/messages/message_office.h"
#include "tests/support/message_poster.h"
#include "tests/support/record_message.h"

namespace po::test {
namespace {

// A unit as the column transposition writes it.
std::string Scrambled(const std::uint8_t* bytes, std::size_t n) {
  std::string out(n, '\0');
  // Each piece of 512 bytes is transposed on its own and the last one may be shorter: 700 bytes go
  // as 512 and 188. Transposing the whole unit at once would give other bytes.
  for (std::size_t at = 0; at < n; at += 512) {
    const std::size_t piece = std::min<std::size_t>(512, n - at);
    ColumnScramble::Scramble(bytes + at, reinterpret_cast<std::uint8_t*>(out.data() + at), piece);
  }
  return out;
}

// The bytes a stored message makes as an attached message: its header as
// kind 'F' with `references`, its leading part and its trailing part, each
// one unit.
std::string EmbeddedForm(HeadBuf& record, std::int16_t references) {
  // The whole record must be loaded first, since the length and the bytes used below are those in
  // memory.
  EXPECT_TRUE(record.LoadAll());
  MsgRecordHeader h = record.header();
  const std::uint32_t leading_end = h.header_part_length;
  const std::uint32_t loaded = record.LoadedLength();
  // Kind and count are changed in a copy of the header, so the record itself stays as it was
  // stored.
  h.kind = kAttachedRecordKind;
  h.reference_count = references;
  std::uint8_t header[MsgRecordHeader::kSize];
  h.Encode(header);
  // header_part_length is counted from the start of the record, so the 32 header bytes are taken
  // off the leading part. Each of the three parts is scrambled as a unit of its own, which
  // restarts the 512-byte pieces.
  return Scrambled(header, sizeof header) + Scrambled(record.bytes() + 32, leading_end - 32) +
         Scrambled(record.bytes() + leading_end, loaded - leading_end);
}

std::vector<std::string> ScratchFiles(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class MessageBodiesTest : public MessageOfficeTest {
 protected:
  // A real cipher is chosen because the test searches the stored file for plain text.
  void SetUp() override { BuildOffice(2); }
  TempDir scratch_;
  // Built from scratch_ and therefore declared after it; members are destroyed in reverse order,
  // so this one ends before the directory does.
  ScopedCurrentDirectory in_scratch_{scratch_.path()};
};

TEST_F(MessageBodiesTest, EveryStreamComesBackFromTheRecipientsInbox) {
  const std::string lines = "Dear Ann,\r\nthe figures are attached.\r\nRegards, John\r\n";
  // 9000 bytes are 17 pieces of 512 and 296 more, or two of 4,096 and 808 more, so both sizes end
  // in a part piece.
  const std::string file = Pattern(9000, 3);  // crosses 512- and 4,096-byte boundaries

  MessageToPost first;
  first.subject = "Figures for March";
  first.recipients = {{kJones, 8}};
  first.items = {{item_type::kText, "Note", "March was a good month.\r\n"}};
  MessageToPost second;
  second.subject = "Fwd: Figures for March";
  second.recipients = {{kJones, 8}};
  second.items = {{item_type::kText, "Cover", lines}, {item_type::kFile, "MARCH.XLS", file}};
  {
    // Smith's session ends with this block, so Jones reads what was stored and nothing that a
    // session still holds.
    LoggedIn smith = LogIn(kSmith);
    const PostedMessage posted = PostMessage(smith.get(), first);
    ASSERT_EQ(posted.error, err::kOk);
    // The first message has to be posted before the second can name it, because its slot and
    // sequence are known only from the answer.
    second.attached = StoredMessage{posted.slot, posted.sequence};
    ASSERT_EQ(PostMessage(smith.get(), second).error, err::kOk);
  }
  EXPECT_TRUE(ScratchFiles(scratch_.path()).empty()) << "scratch files go once the streams are stored";
  // The phrase is part of the text body; found in the file as it stands, it would show that the
  // stream was written in the clear.
  EXPECT_EQ(dir_.ReadFile("msgvault").find("the figures are attached"), std::string::npos)
      << "the streams are stored enciphered";

  LoggedIn jones = LogIn(kJones);
  const std::vector<HeldMessage> inbox = FolderMessages(jones.get());
  ASSERT_EQ(inbox.size(), 2u);
  EXPECT_EQ(inbox[0].references, 1) << "the forward gave back the reference it held on its source";

  // The inbox lists messages in the order they were posted, so entry 1 is the forward and entry 0
  // its source.
  const MessageContent content = ReadMessageContent(jones.get(), inbox[1].slot, inbox[1].sequence);
  ASSERT_EQ(content.error, err::kOk);
  ASSERT_EQ(content.items.size(), 2u);
  const ReadItem& text = content.items[0];
  EXPECT_EQ(text.title, "Cover");
  EXPECT_EQ(text.type, item_type::kText);
  // The attribute stream comes first, with sub-stream 1 and no bytes, and the body second, with
  // sub-stream 0. The item's size is therefore the length of the body alone.
  ASSERT_EQ(text.streams.size(), 2u);
  EXPECT_EQ(text.streams[0].sub_stream, 1u);
  EXPECT_EQ(text.streams[0].class_word, 23u);
  EXPECT_EQ(text.streams[0].bytes, "");
  EXPECT_EQ(text.streams[1].sub_stream, 0u);
  EXPECT_EQ(text.streams[1].bytes, lines);
  EXPECT_EQ(text.size, lines.size());
  const ReadItem& attachment = content.items[1];
  EXPECT_EQ(attachment.title, "MARCH.XLS");
  EXPECT_EQ(attachment.type, item_type::kFile);
  EXPECT_EQ(attachment.size, file.size());
  ASSERT_EQ(attachment.streams.size(), 1u);
  EXPECT_TRUE(attachment.streams[0].bytes == file) << "the file item's bytes differ";

  ASSERT_EQ(content.attached.size(), 1u);
  EXPECT_EQ(content.attached[0].subject, "Figures for March");
  EXPECT_EQ(content.attached[0].item_titles, std::vector<std::string>{"Note"});
  HeadBuf source(jones.get(), inbox[0].slot, inbox[0].sequence);
  // The source's count is 1 by now, but it was copied while the forward held a reference beside
  // the inbox link. The expected bytes are therefore made with 2.
  EXPECT_TRUE(content.attached[0].stored_bytes == EmbeddedForm(source, 2))
      << "the attached message is its record as kind 'F', unit by unit, counted while carried";
}

}  // namespace
}  // namespace po::test
