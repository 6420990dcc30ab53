#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rivulist {
namespace {

using Mode = CommandLine::Mode;

TEST(ParseCommandLine, ReadsModesOptionsAndFolders) {
  struct Case {
    std::vector<std::string> arguments;
    Mode mode;
    std::vector<std::string> folders;
    bool byteOrderMark;
  };
  const Case cases[] = {
      {{}, Mode::Window, {}, true},
      {{"--help"}, Mode::Help, {}, true},
      {{"-h"}, Mode::Help, {}, true},
      {{"--version"}, Mode::Version, {}, true},
      {{"/music"}, Mode::Build, {"/music"}, true},
      {{"a", "--help"}, Mode::Build, {"a", "--help"}, true},  // only alone is it a request for help
      {{"a", "--no-bom", "b"}, Mode::Build, {"a", "b"}, false},
      {{"--no-bom"}, Mode::Build, {}, false},
      {{"--", "--no-bom", "--"}, Mode::Build, {"--no-bom", "--"}, true},
      {{"a", "--", "b"}, Mode::Build, {"a", "b"}, true},
      {{"--"}, Mode::Build, {}, true},
      {{"-x"}, Mode::Build, {"-x"}, true},  // not a folder: passed over later
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.mode, c.mode) << what;
    EXPECT_EQ(parsed.folders, c.folders) << what;
    EXPECT_EQ(parsed.settings.byteOrderMark, c.byteOrderMark) << what;
    if (c.mode == Mode::Build) {
      EXPECT_EQ(parsed.settings.nameLengthLimit, kCommandLineNameLimit) << what;
    }
  }
}

}  // namespace
}  // namespace rivulist
