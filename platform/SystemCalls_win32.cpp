/*
 * Turns UTF-8 paths into the wide form Windows calls take, and error codes into text. The current
 * folder is looked up only for a path that is not fully qualified.
 */
#include "platform/SystemCalls_win32.h"

#include <windows.h>

#include <string>

#include "platform/ExtendedPath.h"
#include "platform/WideText.h"

namespace rivulist {

namespace {

// The folder a relative path is taken against, or empty when the system
// cannot say.
std::string CurrentFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    // A length that fits leaves out the closing null; one that does not counts it. For a folder of
    // 300 characters the first call returns 301, the second 300.
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0) return {};
    if (length < folder.size()) {
      folder.resize(length);
      return Utf8FromWide(folder);
    }
    folder.resize(length);
  }
}

}  // namespace

std::wstring SystemPath(const std::string& path) {
  return WideFromUtf8(ExtendedPath(path, IsFullyQualifiedPath(path) ? std::string() : CurrentFolder()));
}

std::string ErrorText(unsigned long error) {
  wchar_t buffer[512];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buffer,
                                  sizeof buffer / sizeof buffer[0], nullptr);
  // "Access is denied.\r\n" becomes "Access is denied".
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' ' ||
                        buffer[length - 1] == L'.')) {
    --length;
  }
  // Also reached when the system has no text for the code.
  if (length == 0) return "Error " + std::to_string(error);
  return Utf8FromWide(std::wstring_view(buffer, length));
}

}  // namespace rivulist
