#pragma once

#include "platform/FileSystem.h"
#include "shell/Program.h"

// The window lives in a module of its own, loaded only when a window is to
// open: Qt and the libraries it brings take longer to load than a rerun of
// a small library takes to run, and a command-line run never needs them.
// The module takes the core (the file system, the command line's outcome)
// from the program that loads it, so both share one of each.

// The module's file, beside the program in the build tree.
#define RIVULIST_WINDOW_MODULE_FILE "rivulist-window.so"

// The module's entry, looked up by this name: opens the window after the
// command line's run (`outcome`) and runs it until it is closed, or says
// why it cannot open one. Returns the program's exit status.
#define RIVULIST_WINDOW_ENTRY "RivulistRunWindow"
extern "C" int RivulistRunWindow(int argc, char** argv, rivulist::FileSystem& fileSystem,
                                 const rivulist::ProgramOutcome& outcome, rivulist::Console& console);
using RivulistRunWindowFunction = decltype(&RivulistRunWindow);
