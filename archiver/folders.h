#pragma once
// The titled chains of a database file: the folders of the user's mailbox
// file (head at header +30) and the mailing lists (head at +24), each kept
// in ascending, case-blind title order; and the user's three special
// folders.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "archiver/files/db_file_object.h"

namespace po::archiver {

struct ArchiverState;

enum class TitledList { kFolders, kLists };

// The record's stored title without its zero; empty when its length
// cannot be an item's.
std::string TitleOf(DbFileObject& file, Dbp record);

// Visits the list's records in chain order until `visit` answers false;
// a looping chain ends the program.
void WalkTitledRecords(DbFileObject& file, TitledList list, const std::function<bool(Dbp)>& visit);

// The record whose title is `title` (compared whole, ignoring case), or 0.
Dbp FindFolderByTitle(DbFileObject& file, TitledList list, std::string_view title);

// 1 when the record's title sorts before `title`, -1 when after, 0 when
// they are equal over the title's length and its zero (ignoring case).
int CompareTitles(DbFileObject& file, Dbp record, std::string_view title);

// Makes a record titled `title` (at most 30 characters) in its place in
// the chain; the file must be locked. Returns its DBP.
Dbp CreateFolder(DbFileObject& file, TitledList list, std::string_view title);

// Remembers the DBP when the title is "Drafts", "Message Log" or "Trash"
// (ignoring case); true then.
bool ClassifyFolder(ArchiverState& state, std::string_view title, Dbp folder);

// Finds the user's special folders and makes "Drafts" when there is none.
void EnsureSpecialFolders(ArchiverState& state);

}  // namespace po::archiver
