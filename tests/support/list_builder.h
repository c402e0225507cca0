#pragma once
// Adds titled lists to a post office whose users are already written
// (DirectoryWriter), through the engine's own flat calls: a user's folders
// and private mailing lists under a log-in as that user, and the post
// office's bulletin boards and public mailing lists under the post-office
// log-in. Participants are named as the directory stores them, in the
// last-first form ("Smith, John"), and found through a directory cursor.
//
// Every call logs in, makes its change, logs out and gives the first
// engine error it met (0 when all went through), so a test can assert it.

#include <string>
#include <vector>

#include "engine/base/engine_error.h"

namespace po::test {

class ListBuilder {
 public:
  // `directory` is the post office directory as a program names it;
  // `post_office_name` and `password` are the post office's own.
  ListBuilder(std::string directory, std::string post_office_name, std::string post_office_password);

  EngineError AddFolders(const std::string& user, const std::string& password,
                         const std::vector<std::string>& titles);
  EngineError AddPrivateList(const std::string& user, const std::string& password, const std::string& title,
                             const std::vector<std::string>& participants);
  EngineError AddBoard(const std::string& title, const std::vector<std::string>& participants = {});
  EngineError AddPublicList(const std::string& title, const std::vector<std::string>& participants);

 private:
  // Logs in, creates the titled records of `type` with the participants
  // (when any), logs out.
  EngineError AddTitled(const std::string& user, const std::string& password, int type,
                        const std::vector<std::string>& titles, const std::vector<std::string>& participants);

  std::string directory_;
  std::string post_office_name_;
  std::string post_office_password_;
};

}  // namespace po::test
