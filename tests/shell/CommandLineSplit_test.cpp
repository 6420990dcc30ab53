#include "shell/CommandLineSplit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rivulist {
namespace {

TEST(SplitCommandLine, SplitsLikeTheWindowsProgram) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> arguments;
  };
  const Case cases[] = {
      {u"", {}},
      {u"rivulist.exe", {}},
      {u"  rivulist.exe   ", {}},
      {u"rivulist.exe D:\\Music", {u"D:\\Music"}},
      {u"\"C:\\Program Files\\rivulist.exe\" a b", {u"a", u"b"}},
      {u"r \"C:\\My Music\\\" next", {u"C:\\My Music\\", u"next"}},  // a backslash never escapes
      {u"r C:\\\"My Music\"\\Live", {u"C:\\My Music\\Live"}},        // quotes mid-argument
      {u"r \"\" x", {u"", u"x"}},                                    // an empty argument still counts
      {u"r a\"\"b", {u"ab"}},                                        // a doubled quote is dropped
      {u"r \"a \"\" b\"", {u"a  b"}},                                // ...without ending the quotes
      {u"r \"unclosed quote", {u"unclosed quote"}},
      {u"r\ta\x01"
       u"b\x1F"
       u"c\x20"
       u"d",
       {u"a", u"b", u"c", u"d"}},  // codes 1 to 32 all separate
      {u"r \"tab\tinside\"", {u"tab\tinside"}},
      {u"r 日本語 \U0001F3B5", {u"日本語", u"\U0001F3B5"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << std::string(c.line.begin(), c.line.end());
  }
}

}  // namespace
}  // namespace rivulist
