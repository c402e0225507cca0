#pragma once
// The cursor over a chain of titled records: the base of the five titled
// lists (folders, inbox, bulletin boards, private and public mailing
// lists), and itself the cursor over a user's folders (object type 131).
//
// Records with the hidden flag are seen only in log-in states 2 and 3
// (administrator and post-office log-in). A cursor whose session has no
// such file (a post-office log-in has no mailbox file) is an empty list.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/engine_object.h"
#include "engine/lists/titled_chain.h"
#include "engine/lists/titled_file.h"

namespace po {

class PageTable;

// Opens the session's mailbox file, or dirvault, for the titled lists;
// null when the session has none open.
std::unique_ptr<TitledFile> OpenSessionTitledFile(Session* session, bool post_office);
// The same over another paged file of the session's post office (another
// user's mailbox file); `table` must outlive the result.
std::unique_ptr<TitledFile> OpenTitledFile(Session* session, PageTable& table, bool post_office);

class Folder : public EngineObject {
 public:
  // The user's folders, without a current record. With no file given the
  // session's mailbox file is used.
  explicit Folder(Session* session, std::unique_ptr<TitledFile> file = nullptr);
  ~Folder() override;

  std::uint32_t PrevId() override;
  std::uint32_t NextId() override;
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  std::int16_t SetAttribute(AttributeCode code, const void* value) override;
  std::uint32_t Find(AttributeCode code, const void* key, int mode) override;
  // No source: creates a record titled by `name` (the empty title without
  // one). An address list as the source: makes the current record one of
  // its message's recipients. Any other source: -1.
  std::int16_t Add(EngineObject* source, std::uint32_t value, const String* name) override;
  std::int16_t Delete() override;
  std::uint32_t Last() override;
  std::uint32_t MaxCount() override { return kMaxRecords; }
  std::uint32_t FirstId() override;

  // The file of the records; null when the session has none.
  TitledFile* titled_file() const { return titled_.get(); }
  bool IsPostOfficeList() const { return post_office_; }
  // True when the session may see hidden records and change the lists of
  // dirvault: log-in states 2 and 3.
  bool SessionIsAdministrator() const;

  static constexpr std::uint32_t kMaxRecords = 200;

 protected:
  // `walk` is the chain the cursor moves along, `insert` the one its new
  // records join (they differ for the inbox).
  Folder(Session* session, std::unique_ptr<TitledFile> file, bool post_office, ObjectKind kind,
         const TitledChainShape& walk, const TitledChainShape& insert);

  // Creates a record: the count, duplicate and length checks, then the
  // insertion in one update; the new record becomes current.
  std::int16_t CreateRecord(const String* name);
  // Renames the current record (attribute 0x1000:3).
  std::int16_t Rename(const char* title);
  // Adds a signed amount to the current record's unread word (0x2000:12).
  virtual std::int16_t AdjustUnread(std::int16_t amount);
  // Deletes the current record and moves to its neighbour.
  std::int16_t DeleteCurrent();
  // The address field kind this list's records are addressed by.
  virtual std::uint32_t RecipientFieldKind() const { return kFolderRecipient; }
  // True when Find by title starts at the chain's first record even when
  // it is hidden (boards).
  virtual bool FindsHiddenFromHead() const { return false; }

  // The current record, read afresh.
  TitledRecord CurrentRecord();
  bool Visible(const TitledRecord& record) const;
  // The first visible record at or after `at`, and the first one before it.
  DBP VisibleFrom(DBP at);
  DBP VisibleBefore(DBP at);
  // The main record's long at `offset`.
  std::uint32_t MainLong(std::uint32_t offset);

  static constexpr std::uint32_t kFolderRecipient = 256;
  static constexpr std::uint32_t kBoardRecipient = 512;

 private:
  void* TitleAttribute(void* buffer, std::size_t size);
  void* ParticipantCount(void* buffer, std::size_t size);

  std::unique_ptr<TitledFile> titled_;
  bool post_office_;
  const TitledChainShape& walk_;
  const TitledChainShape& insert_;
};

}  // namespace po
