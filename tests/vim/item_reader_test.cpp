// Reading item content: whole items into memory and files, streams read in
// pieces, the types an item can be delivered in, the temporary item file of
// a stream, and message files.

#include <gtest/gtest.h>

#include <string>

#include "platform/env.h"
#include "tests/vim/mail_fixture.h"
#include "vim/item_reader.h"
#include "vim/library_state.h"
#include "vim/opened_message.h"
#include "vim/temp_item_file.h"
#include "vim/vim_status.h"
#include "vim/vim_stream.h"

namespace po::vim {
namespace {

// Reads the items of fixture messages through VIMGetMessageItem, which delivers a whole item at
// once, and through item streams, which are opened, read in pieces and closed. Two tests work with
// ItemReader itself, for file destinations and for handing over a temporary file. The buffer
// description carries values both ways: size goes in as room and comes back as the bytes
// delivered, and position comes back as the place after them. Status 24 marks the end of a stream,
// and 10 a handle that is closed or of another kind.
bool Exists(const std::string& name) { return CurrentEnv()->FileExists(name); }

class ItemReaderTest : public MailTest {
 protected:
  // Opens the budget message and keeps a reference to its only item, a text of 1000 bytes. A
  // failed assertion here keeps the test body from running.
  void SetUp() override {
    budget_ = OpenMessage(Find("Budget report"));
    const std::vector<VimItemRecord> items = Items(budget_);
    ASSERT_EQ(items.size(), 1u);
    text_ = VimRef{items[0].id, items[0].item_type};
  }
  // The first item of the message of that subject (its class 58 records
  // hold no image items: those are named by their place, `image_id`).
  VimRef FirstItem(VimHandle message) {
    const std::vector<VimItemRecord> items = Items(message);
    return items.empty() ? VimRef{0, 0} : VimRef{items[0].id, items[0].item_type};
  }
  // Neither the lookup nor the cast is checked, so the handle must be that of a message that is
  // still open.
  OpenedMessage& Opened(VimHandle handle) { return *static_cast<OpenedMessage*>(Handles().Find(handle)); }

  VimHandle budget_ = VIM_NO_HANDLE;
  VimRef text_{};
};

TEST_F(ItemReaderTest, AWholeItemGoesIntoMemoryOrAFile) {
  // Larger than the item and filled with a mark, so that bytes written past the 1000 delivered
  // would show.
  std::string buffer(1200, '#');
  // Position 77 and the file name are there to be ignored: with a buffer given, the whole item
  // goes to its start and no file is made.
  VimBufferDesc content{static_cast<std::uint32_t>(buffer.size()), buffer.data(), 77, "ignored.txt"};
  ASSERT_EQ(VIMGetMessageItem(budget_, text_, nullptr, 55, &content), 0u);
  EXPECT_EQ(content.size, 1000u);
  EXPECT_EQ(content.position, 1000u) << "a buffer is filled from its start";
  EXPECT_EQ(content.file_name, nullptr);
  EXPECT_EQ(buffer.substr(0, 1000), BudgetText());
  EXPECT_EQ(buffer.substr(1000), std::string(200, '#'));
  EXPECT_FALSE(Exists("ignored.txt"));

  // A short buffer takes what fits.
  std::string small(100, '#');
  // The room stated is 40 although the buffer has 100 bytes, so byte 40 must keep its mark. The
  // type name in small letters is accepted too.
  VimBufferDesc part{40, small.data(), 0, nullptr};
  ASSERT_EQ(VIMGetMessageItem(budget_, text_, "vim_text", 55, &part), 0u);
  EXPECT_EQ(part.size, 40u);
  EXPECT_EQ(small.substr(0, 40), BudgetText().substr(0, 40));
  EXPECT_EQ(small[40], '#');

  // Longer than the item: if the old file were only written over, 2000 of its bytes would remain
  // at the end.
  scratch_.WriteFile("whole.txt", std::string(3000, 'x'));
  // For a file the 55 does not limit what is delivered, and position 9 is ignored: all 1000 bytes
  // arrive.
  VimBufferDesc to_file{55, nullptr, 9, "whole.txt"};
  ASSERT_EQ(VIMGetMessageItem(budget_, text_, nullptr, 55, &to_file), 0u);
  EXPECT_EQ(to_file.size, 1000u);
  EXPECT_EQ(scratch_.ReadFile("whole.txt"), BudgetText()) << "the file is made anew";

  VimHandle lunch = OpenMessage(Find("Lunch plans"));
  std::string file_bytes(64, 0);
  VimBufferDesc file_item{64, file_bytes.data(), 0, nullptr};
  ASSERT_EQ(VIMGetMessageItem(lunch, FirstItem(lunch), nullptr, 55, &file_item), 0u);
  EXPECT_EQ(file_bytes.substr(0, file_item.size), "file bytes");
}

TEST_F(ItemReaderTest, TypesAnItemCannotBeDeliveredInAreRefused) {
  VimHandle scan = OpenMessage(Find("Scan"));
  const VimRef fax = FirstItem(scan);
  ASSERT_EQ(fax.context, 4u);
  // The image is not among the listed items, so its reference is made by hand from the place after
  // the fax.
  const VimRef image{fax.id + 1, 2};
  VimHandle lunch = OpenMessage(Find("Lunch plans"));
  const VimRef file = FirstItem(lunch);
  char buffer[16];
  struct Case {
    const char* what;
    VimHandle message;
    VimRef item;
    const char* type_name;
    std::uint32_t read_form;
    VimStatus status;
  };
  const Case cases[] = {
      {"a fax as text", scan, fax, "VIM_TEXT", 55, St(7)},
      {"a text as fax", budget_, text_, "VIM_FAX", 55, St(7)},
      {"a text by an unknown name", budget_, text_, "VIM_WORD", 55, St(7)},
      {"a fax as rich text", scan, fax, "VIM_RTF", 55, St(7)},
      {"an image", scan, image, nullptr, 55, St(12)},
      {"a file by a type name", lunch, file, "VIM_TEXT", 55, St(7)},
      {"a file in an unknown form", lunch, file, nullptr, 9, St(5)},
      {"a reference of another type", budget_, VimRef{text_.id, 3}, nullptr, 55, St(5)},
      {"no such item", budget_, VimRef{40, 1}, nullptr, 55, St(5)},
      {"no item id", budget_, VimRef{0, 1}, nullptr, 55, St(5)},
  };
  for (const Case& c : cases) {
    // Set up again for each case, because a call may change the description it is given.
    VimBufferDesc content{sizeof buffer, buffer, 0, nullptr};
    EXPECT_EQ(VIMGetMessageItem(c.message, c.item, c.type_name, c.read_form, &content), c.status) << c.what;
    // Starts at a value other than VIM_NO_HANDLE, so the check below shows that a refused open
    // clears it.
    VimHandle stream = 9;
    EXPECT_EQ(VIMOpenMessageItem(c.message, c.item, c.type_name, c.read_form, &stream), c.status) << c.what;
    EXPECT_EQ(stream, VIM_NO_HANDLE) << c.what;
  }
  // A file item without Macintosh information has no AppleSingle form.
  VimBufferDesc mac{sizeof buffer, buffer, 0, nullptr};
  EXPECT_EQ(VIMGetMessageItem(lunch, file, nullptr, 5, &mac), St(8));
  // Neither a buffer nor a file name, so there is nowhere to deliver to.
  VimBufferDesc neither{10, nullptr, 0, nullptr};
  EXPECT_EQ(VIMGetMessageItem(budget_, text_, nullptr, 55, &neither), St(5));
  EXPECT_EQ(VIMGetMessageItem(budget_, text_, nullptr, 55, nullptr), St(5));
  // The description is the one just refused with 5, but the result is 10: the handle is judged
  // first.
  EXPECT_EQ(VIMGetMessageItem(container_, text_, nullptr, 55, &neither), St(10));
  std::string fax_bytes(8000, 0);
  VimBufferDesc fax_content{8000, fax_bytes.data(), 0, nullptr};
  // The counterpart of the refusals above: the same fax is delivered when asked for under its own
  // type.
  EXPECT_EQ(VIMGetMessageItem(scan, fax, "VIM_FAX", 55, &fax_content), 0u);
}

TEST_F(ItemReaderTest, AStreamIsReadInPiecesFromWhereItStands) {
  VimHandle stream = VIM_NO_HANDLE;
  ASSERT_EQ(VIMOpenMessageItem(budget_, text_, "VIM_TEXT", 55, &stream), 0u);
  const std::string text = BudgetText();
  std::string buffer(400, 0);
  // A stream delivers only into memory; the file name is dropped and comes back null.
  VimBufferDesc piece{400, buffer.data(), 0, "not used.txt"};
  ASSERT_EQ(VIMReadItemStream(stream, &piece), 0u);
  EXPECT_EQ(piece.file_name, nullptr);
  EXPECT_EQ(piece.size, 400u);
  EXPECT_EQ(piece.position, 400u);
  EXPECT_EQ(buffer, text.substr(0, 400));
  // Only size is set again. Position still holds the 400 returned by the first read, and so the
  // second read goes on from there.
  piece.size = 400;
  ASSERT_EQ(VIMReadItemStream(stream, &piece), 0u);
  EXPECT_EQ(piece.position, 800u);
  EXPECT_EQ(buffer, text.substr(400, 400));
  piece = VimBufferDesc{400, buffer.data(), 0, nullptr};
  ASSERT_EQ(VIMReadItemStream(stream, &piece), 0u);
  EXPECT_EQ(buffer, text.substr(0, 400)) << "position 0 again gives the first bytes";
  // 200 of the 1000 bytes are left after position 800, so size comes back as 200 and not 400.
  piece = VimBufferDesc{400, buffer.data(), 800, nullptr};
  ASSERT_EQ(VIMReadItemStream(stream, &piece), 0u);
  EXPECT_EQ(piece.size, 200u);
  EXPECT_EQ(buffer.substr(0, 200), text.substr(800));
  // Position is now 1000, exactly the end, which gives 24 and a size of 0. A position beyond the
  // end, as with 5000 below, is an error of its own.
  piece.size = 400;
  EXPECT_EQ(VIMReadItemStream(stream, &piece), St(24));
  EXPECT_EQ(piece.size, 0u);
  piece = VimBufferDesc{400, buffer.data(), 5000, nullptr};
  EXPECT_EQ(VIMReadItemStream(stream, &piece), St(1)) << "a position the item does not reach";

  // A file name does not replace the missing buffer here, unlike in VIMGetMessageItem.
  VimBufferDesc no_buffer{400, nullptr, 0, "x.txt"};
  EXPECT_EQ(VIMReadItemStream(stream, &no_buffer), St(5));
  EXPECT_EQ(VIMReadItemStream(stream, nullptr), St(5));
  EXPECT_EQ(VIMReadItemStream(budget_, &piece), St(10));
  EXPECT_EQ(VIMCloseItemStream(stream), 0u);
  // The first close removed the handle, so a second one finds no stream.
  EXPECT_EQ(VIMCloseItemStream(stream), St(10));
  EXPECT_EQ(VIMCloseItemStream(budget_), St(10));
}

TEST_F(ItemReaderTest, AFileDestinationIsMadeOnTheFirstReadAndAppendedToLater) {
  scratch_.WriteFile("parts.txt", "old content");
  // Used directly, since a stream read through its handle takes no file destination.
  ItemReader reader(Opened(budget_), text_.id);
  VimBufferDesc first{400, nullptr, 0, "parts.txt"};
  ASSERT_EQ(reader.ReadItemContent(&first, nullptr), 0u);
  EXPECT_EQ(scratch_.ReadFile("parts.txt"), BudgetText().substr(0, 400));
  // Goes on at 400, where the first read ended. The file then holds 700 bytes, and nothing is left
  // of "old content".
  VimBufferDesc second{300, nullptr, first.position, "parts.txt"};
  ASSERT_EQ(reader.ReadItemContent(&second, nullptr), 0u);
  EXPECT_EQ(second.size, 300u);
  EXPECT_EQ(scratch_.ReadFile("parts.txt"), BudgetText().substr(0, 700));
  // After the sequence ends the file is opened again, not made anew.
  reader.ReleaseSink();
  // Takes the last 300 bytes from 700 on. Were the file made anew, it would hold only these.
  VimBufferDesc third{300, nullptr, second.position, "parts.txt"};
  ASSERT_EQ(reader.ReadItemContent(&third, nullptr), 0u);
  EXPECT_EQ(scratch_.ReadFile("parts.txt"), BudgetText());
  // A reader on an item without content delivers nothing.
  ItemReader none(Opened(budget_), 40);
  char byte = '#';
  VimBufferDesc memory{1, &byte, 0, nullptr};
  ASSERT_EQ(none.ReadItemContent(&memory, nullptr), 0u);
  EXPECT_EQ(memory.size, 0u);
  EXPECT_EQ(byte, '#');
}

TEST_F(ItemReaderTest, ATextItemIsDeliveredAsRichText) {
  std::string document(4000, '#');
  VimBufferDesc whole{4000, document.data(), 0, nullptr};
  ASSERT_EQ(VIMGetMessageItem(budget_, text_, "vim_rtf", 55, &whole), 0u);
  ASSERT_GT(whole.size, 1000u);
  // Cuts off the unused marks, so that the last character and the later comparison see the
  // document alone.
  document.resize(whole.size);
  EXPECT_EQ(document.rfind("{\\rtf", 0), 0u);
  EXPECT_NE(document.find("Line 1 of the budget."), std::string::npos);
  EXPECT_EQ(document.back(), '}');

  char tiny[100];
  // Plain text is cut to a short buffer, but half a rich-text document would be useless: it is
  // refused with 6 and the size stays as given.
  VimBufferDesc too_small{100, tiny, 0, nullptr};
  EXPECT_EQ(VIMGetMessageItem(budget_, text_, "VIM_RTF", 55, &too_small), St(6));
  EXPECT_EQ(too_small.size, 100u);

  // As a stream the document is made whole in a temporary item file first.
  VimHandle stream = VIM_NO_HANDLE;
  ASSERT_EQ(VIMOpenMessageItem(budget_, text_, "VIM_RTF", 55, &stream), 0u);
  EXPECT_TRUE(Exists("vim04321.tmp"));
  VimStatus status = 0;
  const std::string read = ReadStreamToEnd(stream, 100, &status);
  EXPECT_EQ(status, St(24));
  // The pieces of 100 bytes must join into the same document that was delivered whole.
  EXPECT_EQ(read, document);
  ASSERT_EQ(VIMCloseItemStream(stream), 0u);
  EXPECT_FALSE(Exists("vim04321.tmp"));
}

TEST_F(ItemReaderTest, AStreamsTemporaryItemFileGoesWithTheStream) {
  // A stream that reads a temporary item file, as a rich-text stream does.
  auto open_with_temp_file = [&](const std::string& bytes) {
    // Takes the steps by hand: opens a reader, creates a temporary file, fills it and gives it to
    // the reader. The handle is added under session_, which is what lets closing the session close
    // the stream.
    std::unique_ptr<ItemReader> reader;
    EXPECT_EQ(OpenItemReader(Opened(budget_), text_, nullptr, 55, &reader), 0u);
    char name[kTempItemNameSize];
    std::int32_t number = 0;
    EXPECT_EQ(CreateTempItemFile(name, &number), 0);
    scratch_.WriteFile(name, bytes);
    // The reader gets the open file together with its number and is responsible for both from here
    // on; the test does not close or delete the file itself.
    reader->TakeTempFile(OpenPlainFile(nullptr, NameBlock(name).c_str(), 0), number);
    return std::pair<VimHandle, std::string>(Handles().Add(std::move(reader), session_), name);
  };
  auto [stream, name] = open_with_temp_file(std::string(250, 'R'));
  char buffer[100];
  VimBufferDesc piece{100, buffer, 0, nullptr};
  std::string read;
  VimStatus status = 0;
  // The 250 bytes come as 100, 100 and 50, and the fourth read gives 24.
  while ((status = VIMReadItemStream(stream, &piece)) == 0) {
    read.append(buffer, piece.size);
    // Size came back as the bytes delivered, so the room must be stated again before the next
    // read.
    piece.size = 100;
  }
  EXPECT_EQ(status, St(24));
  EXPECT_EQ(piece.size, 0u);
  EXPECT_EQ(read, std::string(250, 'R'));
  // Claims far more room than the 100 bytes behind it, so the call has to refuse before it copies
  // anything.
  piece = VimBufferDesc{70000, buffer, 0, nullptr};
  EXPECT_EQ(VIMReadItemStream(stream, &piece), St(16));
  ASSERT_TRUE(Exists(name));
  EXPECT_EQ(VIMCloseItemStream(stream), 0u);
  EXPECT_FALSE(Exists(name));

  auto [kept, kept_name] = open_with_temp_file("x");
  ASSERT_TRUE(Exists(kept_name));
  // The second stream is still open here. Its file must go with the session, and its handle must
  // stop working too.
  EXPECT_EQ(VIMCloseSession(session_), 0u);
  EXPECT_FALSE(Exists(kept_name)) << "closing the session closes the stream";
  EXPECT_EQ(VIMReadItemStream(kept, &piece), St(10));
}

}  // namespace
}  // namespace po::vim
