// The demonstration writer: an enciphered post office that SHOWBOOK lists
// with the root key written beside it, and with no other.

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/tools/demo_listing.h"
#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

class DemoPostOfficeTest : public ToolTest {
 protected:
  // Writes the demonstration post office into `base`; true on success.
  bool WriteDemo(const std::string& base) const {
    ToolCall call;
    call.program = "write_demo_post_office";
    call.args = {base};
    const ToolOutput output = RunToolProcess(call);
    EXPECT_EQ(output.err, "");
    return output.exit_code == 0;
  }

  ToolOutput List(const std::string& base, const std::string& key_file) const {
    ToolCall call = Call("showbook", {"/NGarcia, Elena", "/Pmaple", "/D" + base + "/TWDATA"});
    call.root_key_file = key_file;
    return RunToolProcess(call);
  }
};

TEST_F(DemoPostOfficeTest, IsBoundToItsOwnEncipheringRootKey) {
  const std::string first = temp_.File("first");
  const std::string second = temp_.File("second");
  ASSERT_TRUE(WriteDemo(first));
  ASSERT_TRUE(WriteDemo(second));

  std::ifstream key(first + "/root.key", std::ios::binary);
  std::string record((std::istreambuf_iterator<char>(key)), std::istreambuf_iterator<char>());
  ASSERT_EQ(record.size(), 66u);
  EXPECT_EQ(record[0], 2) << "cipher kind";
  struct stat status {};
  ASSERT_EQ(::stat((first + "/root.key").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  PO_EXPECT_OUTPUT(List(first, first + "/root.key"), std::string(kShowBookBanner) + kDemoListing + kShowBookClosing,
                   "", 0);
  // The consistency checker finds it whole under its own key.
  ToolCall check;
  check.program = "check_post_office";
  check.args = {first + "/TWDATA"};
  check.root_key_file = first + "/root.key";
  const ToolOutput checked = RunToolProcess(check);
  EXPECT_EQ(checked.exit_code, 0) << checked.out;
  EXPECT_NE(checked.out.find(": 0 faults, 0 counters behind, 0 leaks\n"), std::string::npos) << checked.out;
  // Each run makes a key of its own: the other one opens nothing.
  const ToolOutput other = List(first, second + "/root.key");
  EXPECT_EQ(other.err.find("invalid path\n"), 0u) << other.err;
  EXPECT_EQ(other.exit_code, 2);
}

}  // namespace
}  // namespace po::test
