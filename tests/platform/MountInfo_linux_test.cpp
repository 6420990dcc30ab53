// What a mountinfo line says, and which FUSE mounts are a disk's.
#include "platform/MountInfo.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace rivulist {
namespace {

TEST(MountInfo, ALineGivesItsDeviceMountPointTypeAndSource) {
  struct Case {
    const char* line;
    bool parsed;
    MountInfoLine expected;
  };
  const Case cases[] = {
      {"29 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw", true, {254, 0, "/", "ext4", "/dev/vda"}},
      // Spaces, tabs and backslashes in names come escaped.
      {"45 27 7:0 / /media/My\\040Stick rw,nosuid,nodev,relatime - fuseblk /dev/loop0 rw,user_id=0,blksize=4096",
       true,
       {7, 0, "/media/My Stick", "fuseblk", "/dev/loop0"}},
      {"50 27 0:44 / /mnt/a\\011b\\134c rw - fuse /srv/disk\\040image.img rw",
       true,
       {0, 44, "/mnt/a\tb\\c", "fuse", "/srv/disk image.img"}},
      // No optional fields, or several.
      {"46 27 0:40 / /home/u/phone rw,nosuid,nodev - fuse.sshfs u@phone:/sdcard rw,user_id=1000",
       true,
       {0, 40, "/home/u/phone", "fuse.sshfs", "u@phone:/sdcard"}},
      {"60 29 0:52 / /net/music rw,relatime shared:40 master:3 propagate_from:2 - nfs4 nas:/music rw,vers=4.2",
       true,
       {0, 52, "/net/music", "nfs4", "nas:/music"}},
      {"61 29 0:53 / /mnt/share rw - cifs //nas/Music rw,vers=3.1.1",
       true,
       {0, 53, "/mnt/share", "cifs", "//nas/Music"}},
      {"62 29 0:54 / /mnt/nfs rw - nfs nas:/export rw", true, {0, 54, "/mnt/nfs", "nfs", "nas:/export"}},
      // A backslash not followed by three octal digits is itself.
      {"63 29 0:55 / /mnt/x\\9y rw - tmpfs none rw", true, {0, 55, "/mnt/x\\9y", "tmpfs", "none"}},
      // Not mountinfo's form: lost the separator, no source, a device without a colon.
      {"64 29 0:56 / /mnt/y rw fuse src rw", false, {}},
      {"65 29 0:57 / /mnt/z rw - fuse", false, {}},
      {"66 29 057 / /mnt/w rw - ext4 /dev/sda1 rw", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    MountInfoLine mount;
    ASSERT_EQ(ParseMountInfoLine(c.line, mount), c.parsed) << c.line;
    if (!c.parsed) continue;
    EXPECT_EQ(mount.deviceMajor, c.expected.deviceMajor) << c.line;
    EXPECT_EQ(mount.deviceMinor, c.expected.deviceMinor) << c.line;
    EXPECT_EQ(mount.mountPoint, c.expected.mountPoint) << c.line;
    EXPECT_EQ(mount.type, c.expected.type) << c.line;
    EXPECT_EQ(mount.source, c.expected.source) << c.line;
  }
}

TEST(MountInfo, AFuseMountIsADisksWhenItIsFuseblkOrItsSourceIsABlockDevice) {
  // exfat-fuse and ntfs-3g on a stick, as root mounts them (fuseblk, the
  // stick's own device number) and as a user may (fuse, a block device for
  // its source); then what stays a share or a user-space file system.
  const std::string mountInfo =
      "29 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
      "45 29 8:17 / /media/u/SD\\040CARD rw,nosuid,nodev,relatime shared:5 - fuseblk /dev/sdb1 rw,blksize=4096\n"
      "46 29 0:40 / /media/u/NTFS rw,nosuid - fuse.ntfs-3g /dev/sdc1 rw,user_id=1000\n"
      "47 29 0:41 / /home/u/phone rw,nosuid,nodev - fuse.sshfs u@phone:/sdcard rw\n"
      "48 29 0:42 / /mnt/fat rw - fuse.fusefat fusefat rw\n"
      "49 29 0:43 / /mnt/image rw - fuse /srv/ntfs.img rw\n"
      "50 29 0:44 / /mnt/odd rw - fuse.x /dev/not-a-disk rw\n"
      // One file system bound in a second time shows twice.
      "51 29 0:45 / /mnt/first rw - fuseblk /dev/sdd1 rw\n"
      "52 29 0:45 / /mnt/again rw - fuseblk /dev/sdd1 rw";
  const std::set<std::string> blockDevices = {"/dev/sdb1", "/dev/sdc1", "/dev/sdd1"};
  const auto isBlockDevice = [&](const std::string& path) { return blockDevices.count(path) == 1; };
  struct Case {
    unsigned deviceMajor, deviceMinor;
    bool onADisk;
  };
  const Case cases[] = {
      {8, 17, true},
      {0, 40, true},
      {0, 41, false},
      {0, 42, false},
      {0, 43, false},
      {0, 44, false},
      {0, 45, true},
      // Not in the text at all.
      {0, 99, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FuseMountIsOnADisk(mountInfo, c.deviceMajor, c.deviceMinor, isBlockDevice), c.onADisk)
        << c.deviceMajor << ":" << c.deviceMinor;
  }
  // An empty text, as when it cannot be read.
  EXPECT_FALSE(FuseMountIsOnADisk("", 8, 17, isBlockDevice));
}

}  // namespace
}  // namespace rivulist
