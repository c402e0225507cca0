// The C program on vim/vim.h, run as a process of its own on a builder
// post office: fresh library state, initialisation, a refused and a good
// log-in with their status texts, the entity name, the close and the
// end.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/post_office_builder.h"
#include "tests/tools/tool_process.h"
#include "tests/vim/vim_session_fixture.h"

namespace po::vim {
namespace {

TEST_F(VimSessionTest, ACProgramLogsInPrintsAStatusTextAndCloses) {
  const std::string key_file = fixture_.File("root.key");
  test::WriteKeyRecordFile(key_file, fixture_.builder().setup().root_key);
  test::ToolCall call;
  call.program = PO_VIM_C_CLIENT;
  call.args = {fixture_.directory(), "HEADOFFICE", "Secret"};
  call.root_key_file = key_file;
  const test::ToolOutput output = test::RunToolProcess(call);
  EXPECT_EQ(output.out,
            "refused: 11 -6 \"invalid password\" \"incorrect password\"\n"
            "open: 0 0 \"success\" \"no error\"\n"
            "entity: HEADOFFICE\n"
            "done\n");
  EXPECT_EQ(output.err, "");
  EXPECT_EQ(output.exit_code, 0);
}

}  // namespace
}  // namespace po::vim
