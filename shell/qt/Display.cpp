#include "shell/qt/Display.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace rivulist {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable() {
  if (IsSet("QT_QPA_PLATFORM") || IsSet("WAYLAND_DISPLAY")) return true;
  if (!IsSet("DISPLAY")) return false;
  // A DISPLAY left over from a closed session names no server.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool answered = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answered;
}

}  // namespace rivulist
