#pragma once

namespace rivulist {

// True when the window system can be reached. Qt aborts the whole process
// when its platform cannot connect, so this is asked before the application
// object is made: a platform chosen in QT_QPA_PLATFORM is taken at its word,
// an X display must answer, a Wayland display is trusted.
bool DisplayAvailable();

}  // namespace rivulist
