#pragma once
// The walks over the titled lists that the titled and the file-level fuzz
// targets share: every record of a chain with its attributes, each list's
// participants, each folder's message links and each board's entries.

#include <initializer_list>

#include "engine/base/attribute_code.h"
#include "engine/lists/folder.h"
#include "engine/lists/participant.h"
#include "engine/lists/titled_file.h"
#include "fuzz/support/list_walk.h"
#include "messages/lists/message_link.h"

namespace po::fuzz {

inline const std::initializer_list<AttributeCode> kTitledAttributes = {
    MakeAttribute(0, 2),          MakeAttribute(kAttrText, 3),  MakeAttribute(kAttrWord, 2),
    MakeAttribute(kAttrWord, 10), MakeAttribute(kAttrWord, 11), MakeAttribute(kAttrWord, 12),
    MakeAttribute(kAttrWord, 18), MakeAttribute(kAttrLong, 32), MakeAttribute(kAttrLong, 33)};

inline void WalkParticipants(Folder& list) {
  Participant participants(&list);
  fuzz::WalkList(participants, [&] {
    fuzz::ReadAttributes(participants, {MakeAttribute(kAttrLong, 9), MakeAttribute(kAttrText, 3),
                                        MakeAttribute(kAttrWord, 2)});
  });
}

// Walks a chain's records; for each, `also` reads what hangs from it.
template <typename Also>
inline void WalkTitled(Folder& list, Also also) {
  fuzz::WalkList(list, [&] {
    fuzz::ReadAttributes(list, kTitledAttributes);
    also(static_cast<DBP>(list.Current()));
  });
  (void)list.Count();
}

inline void WalkMessageLinks(TitledFile& file, DBP container) {
  int links = 0;
  ForEachLink(file, container, [&](DBP, const MessageLink&) { return ++links < fuzz::kWalkLimit; });
}

inline void WalkBoardEntries(TitledFile& file, DBP board) {
  for (std::uint32_t number = 1; number <= 40; ++number) (void)ReadBoardEntry(file, board, number);
}


}  // namespace po::fuzz
