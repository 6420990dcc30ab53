// The publisher's own rule for names this run has put in place already: in
// any case of their letters, the later playlist is compared again with what
// is there now, so a folder that ignores case keeps the later one's bytes.
#include "playlist/Publisher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/TempFolder.h"

namespace rivulist {
namespace {

using testing::TempFolder;

TEST(Publisher, ANameAlreadyPutInPlaceInAnyCaseIsComparedAgain) {
  struct Case {
    std::string first, second;
    bool comparedAgain;
  };
  const Case cases[] = {
      {"Gold.m3u8", "Gold.m3u8", true},
      {"ABBA_Gold.m3u8", "Abba_Gold.m3u8", true},
      {"\xC3\x84rger \xCE\xA9.m3u8", "\xC3\xA4rger \xCF\x89.m3u8", true},  // Ärger Ω, ärger ω
      {"\u65E5\u672C.m3u8", "\u65E5\u672C.m3u8", true},
      {"Gold.m3u8", "Silver.m3u8", false},
      {"Gold.m3u8", "Gold.m3u", false},
  };
  const std::unique_ptr<FileSystem> fileSystem = MakeNativeFileSystem();
  for (const Case& c : cases) {
    TempFolder folder;
    const PlaylistDestination target = OpenDestination(*fileSystem, folder.root(), false);
    ASSERT_TRUE(target.folder) << target.reason;
    Publisher publisher(target, nullptr, nullptr);
    const std::string firstBytes = "first\r\n", secondBytes = "second\r\n";
    int again = 0;
    publisher.Publish(c.first, c.first, publisher.Stage(c.first, firstBytes),
                      [&] { return std::vector<std::string_view>{firstBytes}; });
    publisher.Publish(c.second, c.second, publisher.Stage(c.second, secondBytes), [&] {
      ++again;
      return std::vector<std::string_view>{secondBytes};
    });
    publisher.Finish();
    const std::string what = "'" + c.first + "' then '" + c.second + "'";
    EXPECT_EQ(again, c.comparedAgain ? 1 : 0) << what;
    // This disk keeps case: each name holds its own playlist's bytes.
    EXPECT_EQ(folder.Read(c.second), secondBytes) << what;
    if (c.first != c.second) {
      EXPECT_EQ(folder.Read(c.first), firstBytes) << what;
    }
  }
}

}  // namespace
}  // namespace rivulist
