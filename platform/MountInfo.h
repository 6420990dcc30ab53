#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace rivulist {

// What one line of /proc/self/mountinfo says of a mount, as far as telling
// where a folder's bytes lie goes.
struct MountInfoLine {
  // The device number every file on the mount has (stat's st_dev).
  unsigned deviceMajor = 0;
  unsigned deviceMinor = 0;
  std::string mountPoint;  // "\040" and the other escapes undone
  std::string type;        // "ext4", "fuseblk", "fuse.sshfs"
  std::string source;      // "/dev/sda1", "server:/music", "sshfs"; escapes undone
};

// Reads one line (without its line end) into `mount`; false when it is not
// in mountinfo's form.
bool ParseMountInfoLine(std::string_view line, MountInfoLine& mount);

// Whether the FUSE mount of device `deviceMajor`:`deviceMinor`, as the mountinfo text
// `mountInfo` shows it, keeps its bytes on a disk of this machine: the
// kernel mounted it as `fuseblk`, or its source is a block device (which
// `isBlockDevice` tells). A mount the text does not show is taken for a
// share, as every other FUSE mount is.
bool FuseMountIsOnADisk(std::string_view mountInfo, unsigned deviceMajor, unsigned deviceMinor,
                        const std::function<bool(const std::string& path)>& isBlockDevice);

}  // namespace rivulist
