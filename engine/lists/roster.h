#pragma once
// The cursors over mailing lists: a user's private lists (object type 136,
// the chain at header 24 of the mailbox file) and the post office's public
// lists (object type 137, the chain at header 24 of dirvault). A list owns
// participants; deleting it removes them first. Only the administrator and
// the post-office log-in may create, rename or delete public lists.

#include <cstdint>
#include <memory>

#include "engine/lists/folder.h"

namespace po {

class Roster : public Folder {
 public:
  // The user's private lists, without a current record. With no file given
  // the session's mailbox file is used.
  explicit Roster(Session* session, std::unique_ptr<TitledFile> file = nullptr);

  // No source: creates a list. An address list as the source: the current
  // list's participants become recipients of the list's message, with the
  // address kind `kind_pair` (high word : low word).
  std::int16_t Add(EngineObject* source, std::uint32_t kind_pair, const String* name) override;
  std::int16_t Delete() override;

 protected:
  Roster(Session* session, std::unique_ptr<TitledFile> file, bool post_office, ObjectKind kind);

  // Hands every participant of the current list to the address list: -2
  // when one was refused for room, 0 when one was added or the list has
  // none, else -1.
  std::int16_t ExpandInto(EngineObject* address_list, std::uint32_t kind_pair);
};

class PubRoster : public Roster {
 public:
  // The public lists, positioned on the first visible one. With no file
  // given the session's dirvault is used.
  explicit PubRoster(Session* session, std::unique_ptr<TitledFile> file = nullptr);

  // With an address list as the source the list's own title is added as an
  // address first (for the list address kinds), then its participants.
  std::int16_t Add(EngineObject* source, std::uint32_t kind_pair, const String* name) override;
};

}  // namespace po
