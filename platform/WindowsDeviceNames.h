#pragma once

#include <string_view>

namespace rivulist {

// True when Windows takes a file called `name` (one name, no separator) for
// a device rather than a file in its folder: CON, PRN, AUX, NUL, COM1 to
// COM9 and LPT1 to LPT9 (also with ¹, ² or ³, which Windows counts as
// digits), in any case, alone or followed by an extension, by spaces before
// it, or by trailing dots and spaces ("con .m3u8", "Aux.x.m3u8", "NUL.").
// Opening such a name opens the device, whatever folder it is joined to.
// Pure, so that the rule is built and tested on Linux too.
bool IsWindowsDeviceName(std::string_view name);

// Why no file on Windows can bear such a name.
inline constexpr const char* kWindowsDeviceNameReason = "The name is one Windows keeps for a device";

}  // namespace rivulist
