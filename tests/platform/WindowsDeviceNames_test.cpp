#include "platform/WindowsDeviceNames.h"

#include <gtest/gtest.h>

namespace rivulist {
namespace {

TEST(WindowsDeviceNames, AreTheDevicesInAnyCaseWhateverFollowsTheFirstDot) {
  struct Case {
    const char* name;
    bool device;
  };
  const Case cases[] = {
      {"CON", true},
      {"con.m3u8", true},
      {"Con.M3U8", true},
      {"PRN.m3u8", true},
      {"aux.x.m3u8", true},
      {"NUL", true},
      {"nul.", true},
      {"CON .m3u8", true},
      {"CON   ", true},
      {"CON. .", true},
      {"COM1.m3u8", true},
      {"com9", true},
      {"LPT1.m3u8", true},
      {"lpt9.txt", true},
      {"COM\xC2\xB9.m3u8", true},
      {"lpt\xC2\xB3", true},
      {"AUX:stream", true},
      // Not devices: another name, a digit Windows does not take, a space
      // in front, more after the name before the dot.
      {"CONSOLE.m3u8", false},
      {"CONx.m3u8", false},
      {"COM0.m3u8", false},
      {"LPT10.m3u8", false},
      {"COM.m3u8", false},
      {"COM\xC2\xB4.m3u8", false},
      {" CON.m3u8", false},
      {"CO N.m3u8", false},
      {"Artist_CON.m3u8", false},
      {"NULL.m3u8", false},
      {".m3u8", false},
      {"", false},
      {"ＣＯＮ.m3u8", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWindowsDeviceName(c.name), c.device) << '"' << c.name << '"';
}

}  // namespace
}  // namespace rivulist
