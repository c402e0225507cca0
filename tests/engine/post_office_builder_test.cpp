// A blank post office written by the test builder opens through the
// enciphered file layer, the page check and the header codecs.
#include "tests/support/post_office_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>

#include "engine/files/block_crc.h"
#include "engine/base/byte_order.h"
#include "engine/files/column_scramble.h"
#include "engine/files/crypt.h"
#include "engine/files/db_header.h"
#include "engine/files/key_block.h"
#include "engine/files/main_records.h"
#include "engine/files/root_key.h"
#include "tests/support/temp_dir.h"

namespace po {
namespace {

using Page = std::array<std::uint8_t, DbPage::kSize>;

// What a reader gets from dirvault's first pages, with every id checked.
struct Opened {
  // True only if each page that was read passed its check: page 0, and the main record's page when
  // the reading gets that far.
  bool pages_check = false;
  std::optional<DbHeader> header;
  std::optional<PostOfficeRecord> record;
  std::string name;
  std::uint8_t kind = 0;
};

// Gives a page only when it was read whole; a failed seek and a short read both give nothing.
std::optional<Page> ReadPage(Crypt& file, std::uint32_t number) {
  Page page;
  if (!file.Seek(static_cast<std::int32_t>(DbPage::PageStart(number))) ||
      file.ReadScrambled(page.data(), DbPage::kSize) != DbPage::kSize) {
    return std::nullopt;
  }
  return page;
}

// Goes from page 0 to the page of the main record and returns what it has at the first step that
// fails. An empty record or name therefore tells the test that an id was refused or a page could
// not be read.
Opened OpenDirvault(Crypt& file) {
  Opened opened;
  opened.kind = file.cipher().kind();
  const std::optional<Page> page0 = ReadPage(file, 0);
  if (!page0) return opened;
  // A failed check is only noted and decoding goes on, so the ids taken from the header cannot be
  // relied on and are tested against the page and the file before use.
  opened.pages_check = CheckBlockCrc(page0->data());
  opened.header = DbHeader::Decode(page0->data(), page0->size());
  const DBP main = opened.header->main_record;
  // The comparison with the length stops an id such as 0x7FFFFC00, which lies far beyond the end
  // of the file.
  if (!DbPage::FitsInPage(main, PostOfficeRecord::kMinSize) || main >= file.Length()) return opened;
  const std::optional<Page> page = ReadPage(file, DbPage::PageOf(main));
  if (!page) return opened;
  opened.pages_check = opened.pages_check && CheckBlockCrc(page->data());
  const std::size_t at = DbPage::OffsetIn(main);
  // The bytes handed to the decoder end where the page's check value begins, so that value cannot
  // be read as part of the record.
  opened.record = PostOfficeRecord::Decode(page->data() + at, DbPage::kCheckOffset - at);
  const DBP name = opened.header->name;
  const std::size_t length = opened.header->name_length;
  // The name is taken only from the page already in memory; one that lies elsewhere stays empty.
  // The length includes the final zero, so 11 gives the 10 characters of "HEADOFFICE", and a
  // length of 0 must be kept out because length - 1 would wrap round.
  if (DbPage::FitsInPage(name, length) && DbPage::PageOf(name) == DbPage::PageOf(main) && length > 0) {
    opened.name.assign(reinterpret_cast<const char*>(page->data() + DbPage::OffsetIn(name)), length - 1);
  }
  return opened;
}

bool PasswordMatches(Crypt& file, const DbHeader& header, const std::string& candidate) {
  // A password id of 0 means there is no stored record, and then no candidate matches.
  if (header.password == 0 || !DbPage::FitsInPage(header.password, kStoredPasswordSize)) return false;
  const std::optional<Page> page = ReadPage(file, DbPage::PageOf(header.password));
  return page && file.MatchStoredPassword(page->data() + DbPage::OffsetIn(header.password),
                                          header.password_length, candidate);
}

class PostOfficeBuilderTest : public ::testing::TestWithParam<std::uint8_t> {
 protected:
  // The root key is shared by the whole process and stays installed after a build, so it is
  // cleared to keep it from the next test.
  ~PostOfficeBuilderTest() override { ClearRootKey(); }
  test::TempDir dir_;
};

TEST_P(PostOfficeBuilderTest, BlankPostOfficeOpensThroughTheFileLayers) {
  test::PostOfficeSetup setup;
  setup.root_key = test::TestKeyRecord(GetParam(), 42);
  setup.name = "HEADOFFICE";
  setup.password = "Secret";
  setup.flags = PostOfficeRecord::kReadOnly;
  test::PostOfficeBuilder builder(dir_.path(), setup);
  builder.Build();

  Crypt dirvault(nullptr, builder.Path("dirvault"), &RootKeySource());
  ASSERT_TRUE(dirvault.Open(kOpenReadOnly));
  EXPECT_EQ(dirvault.cipher().kind(), GetParam());
  const Opened opened = OpenDirvault(dirvault);
  EXPECT_TRUE(opened.pages_check);
  ASSERT_TRUE(opened.header.has_value());
  EXPECT_EQ(opened.header->format_level, kKnownFormatLevel);
  EXPECT_EQ(opened.header->main_record, test::PostOfficeBuilder::kPostOfficeRecord);
  // Six characters of "Secret" and the final zero.
  EXPECT_EQ(opened.header->password_length, 7);
  EXPECT_GT(opened.header->end_pointer, opened.header->password);
  ASSERT_TRUE(opened.record.has_value());
  EXPECT_EQ(opened.record->flags, PostOfficeRecord::kReadOnly);
  EXPECT_EQ(opened.name, "HEADOFFICE");
  // The password was set as "Secret"; upper and lower case forms both match, while one extra
  // letter does not.
  EXPECT_TRUE(PasswordMatches(dirvault, *opened.header, "SECRET"));
  EXPECT_TRUE(PasswordMatches(dirvault, *opened.header, "secret"));
  EXPECT_FALSE(PasswordMatches(dirvault, *opened.header, "secrets"));
  EXPECT_EQ(dir_.ReadFile("msgvault"), "");
}

TEST_P(PostOfficeBuilderTest, KeyHeaderReadsBackUnderTheRootKey) {
  test::PostOfficeSetup setup;
  setup.root_key = test::TestKeyRecord(GetParam(), 42);
  test::PostOfficeBuilder builder(dir_.path(), setup);
  builder.Build();
  // Page 1 read with the root key's own working key: a sealed key header
  // holding dirvault's key record.
  FileCipher root_key;
  DeriveWorkingKey(root_key, setup.root_key);
  const std::string bytes = dir_.ReadFile("dirvault");
  // The key header takes bytes 512 to 1023, so the copy below needs at least two pages.
  ASSERT_GE(bytes.size(), 1024u);
  KeyBlock::Bytes raw, block;
  std::memcpy(raw.data(), bytes.data() + 512, 512);
  // Deciphering comes first and unscrambling second; the two steps do not give the block back in
  // the other order.
  root_key.DecipherAfterRead(raw.data(), 512, 512);
  ColumnScramble::Unscramble(raw.data(), block.data(), 512);
  const std::optional<KeyRecord> record = KeyBlock::FromBytes(block).Record();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, builder.dirvault_key());
}

// The parameter is the kind of the root key, so both tests above run once for each of the three
// kinds.
INSTANTIATE_TEST_SUITE_P(RootKinds, PostOfficeBuilderTest, ::testing::Values(0, 1, 2));

TEST(PostOfficeBuilderFormTest, EncipheredPostOfficeShowsNoTextInClear) {
  test::TempDir dir;
  test::PostOfficeSetup setup;
  setup.root_key = test::TestKeyRecord(2, 1);
  setup.name = "PLAINTEXTNAME";
  test::PostOfficeBuilder(dir.path(), setup).Build();
  const std::string bytes = dir.ReadFile("dirvault");
  // Three pages of 512 bytes, of which page 1 is the key header.
  EXPECT_EQ(bytes.size(), 1536u);
  EXPECT_EQ(bytes.find("PLAINTEXTNAME"), std::string::npos);
  ClearRootKey();
}

TEST(PostOfficeBuilderFormTest, EmptyPasswordIsLengthOneWithoutARecord) {
  test::TempDir dir;
  test::PostOfficeSetup setup;
  setup.password = "";
  setup.error_log = true;
  test::PostOfficeBuilder builder(dir.path(), setup);
  builder.Build();
  Crypt dirvault(nullptr, builder.Path("dirvault"), &RootKeySource());
  ASSERT_TRUE(dirvault.Open(kOpenReadOnly));
  const Opened opened = OpenDirvault(dirvault);
  ASSERT_TRUE(opened.header.has_value());
  EXPECT_EQ(opened.header->password_length, 1);
  EXPECT_EQ(opened.header->password, 0u);
  EXPECT_EQ(dir.ReadFile("nfterror.log"), "");
  ClearRootKey();
}

TEST(PostOfficeBuilderFormTest, WrongRootKeyGivesPagesThatFailTheirCheck) {
  test::TempDir dir;
  test::PostOfficeSetup setup;
  setup.root_key = test::TestKeyRecord(2, 1);
  test::PostOfficeBuilder builder(dir.path(), setup);
  builder.Build();
  // The key has the same kind as the one used for building and differs only in the second
  // argument, so the kind alone cannot give the mismatch away. It is declared before dirvault,
  // which is given its address.
  const FileCipher wrong = FileCipher::FromKeyRecord(test::TestKeyRecord(2, 2));
  Crypt dirvault(nullptr, builder.Path("dirvault"), &wrong);
  // Opening succeeds even with the wrong key; the mismatch shows only in the plain cipher and in
  // the page check.
  ASSERT_TRUE(dirvault.Open(kOpenReadOnly));
  EXPECT_TRUE(dirvault.cipher().IsPlain()) << "a key header that fails its check leaves the file plain";
  EXPECT_FALSE(OpenDirvault(dirvault).pages_check);
  ClearRootKey();
}

TEST(PostOfficeBuilderFormTest, HeaderWithIdsPastTheEndIsRefusedByTheChecks) {
  test::TempDir dir;
  test::PostOfficeBuilder builder(dir.path(), test::PostOfficeSetup{});
  builder.Build();
  // Rewrite page 0 with a main record and a name far past the file's end.
  {
    // This writer lives in its own block, so it is gone before the file is opened again for
    // reading.
    Crypt dirvault(nullptr, builder.Path("dirvault"), &RootKeySource());
    ASSERT_TRUE(dirvault.Open(kOpenReadWrite));
    std::optional<Page> page0 = ReadPage(dirvault, 0);
    ASSERT_TRUE(page0.has_value());
    StoreLe32(page0->data() + header::kMainRecord, 0x7FFFFC00u);
    // With the length 0xFFFF below, the end of the name would be 0x10000FFEF, which wraps to
    // 0xFFEF in 32 bits. A range check that adds without care for this would take the name as
    // lying inside the file.
    StoreLe32(page0->data() + header::kName, 0xFFFFFFF0u);
    StoreLe16(page0->data() + header::kNameLength, 0xFFFF);
    // The page is sealed again after the edits so that its check value fits and only the ids are
    // wrong.
    SealBlockCrc(page0->data());
    // Reading page 0 has moved the file position, so the write has to be sent back to the start.
    ASSERT_TRUE(dirvault.Seek(0));
    ASSERT_EQ(dirvault.WriteScrambled(DbPage::kSize, page0->data()), DbPage::kSize);
  }
  Crypt dirvault(nullptr, builder.Path("dirvault"), &RootKeySource());
  ASSERT_TRUE(dirvault.Open(kOpenReadOnly));
  const Opened opened = OpenDirvault(dirvault);
  ASSERT_TRUE(opened.header.has_value());
  EXPECT_FALSE(opened.record.has_value());
  EXPECT_FALSE(DbPage::FitsInPage(opened.header->name, opened.header->name_length));
  ClearRootKey();
}

}  // namespace
}  // namespace po
