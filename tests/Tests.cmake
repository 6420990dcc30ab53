# Every test file, named once, by where it runs. The Linux suite, the Qt
# window's suite and the Windows suite under Wine take their files from here.

# Portable: the rules, the format, the command line, and what the real disk
# of either system must do alike; run on both systems.
set(RIVULIST_PORTABLE_TESTS
  tests/platform/ExtendedPath_test.cpp
  tests/platform/TrackTags_test.cpp
  tests/platform/WindowsDeviceNames_test.cpp
  tests/playlist/FolderGlob_test.cpp
  tests/playlist/FolderOrder_test.cpp
  tests/playlist/ListedNames_test.cpp
  tests/playlist/LowerUtf8_test.cpp
  tests/playlist/PathRules_test.cpp
  tests/playlist/PlaylistFormat_test.cpp
  tests/playlist/PlaylistName_test.cpp
  tests/playlist/Selection_test.cpp
  tests/playlist/StaleRemoval_test.cpp
  tests/playlist/StepsInFlight_test.cpp
  tests/playlist/TrackOrder_test.cpp
  tests/playlist/WorkAhead_test.cpp
  tests/shell/ActionStatus_test.cpp
  tests/shell/CommandLine_test.cpp
  tests/shell/CommandLineSplit_test.cpp
  tests/shell/ErrorDialog_test.cpp
  tests/shell/ProgressLine_test.cpp
)

# Linux: real folders made with POSIX calls, and the program run as a process.
set(RIVULIST_LINUX_TESTS
  tests/ChildProcess.cpp
  tests/TempFolder.cpp
  tests/playlist/Builder_test.cpp
  tests/playlist/DeviceNamedPlaylist_test.cpp
  tests/playlist/DryRunFolder_test.cpp
  tests/playlist/Gather_test.cpp
  tests/playlist/LeftOut_test.cpp
  tests/playlist/LineForms_test.cpp
  tests/playlist/ParallelWalk_test.cpp
  tests/playlist/Prune_test.cpp
  tests/playlist/Publisher_test.cpp
  tests/playlist/Run_test.cpp
  tests/playlist/Stress_test.cpp
  tests/playlist/TagLines_test.cpp
  tests/playlist/TreeUpdate_test.cpp
  tests/playlist/Watch_test.cpp
  tests/playlist/Walk_test.cpp
  tests/platform/FileSystem_linux_test.cpp
  tests/platform/Stick_linux_test.cpp
  tests/platform/Cores_linux_test.cpp
  tests/platform/MountInfo_linux_test.cpp
  tests/platform/WholeReplacement_test.cpp
  tests/shell/Action_test.cpp
  tests/shell/Program_test.cpp
  tests/shell/RunEdges_test.cpp
)

# The Qt window, under the offscreen platform.
set(RIVULIST_QT_TESTS
  tests/TempFolder.cpp
  tests/shell/qt/RivulistMain_test.cpp
)

# Windows, under Wine.
set(RIVULIST_WINDOWS_TESTS
  tests/win32/Builder_win32_test.cpp
  tests/win32/ChangeWatch_win32_test.cpp
  tests/win32/FileSystem_win32_test.cpp
  tests/win32/Program_win32_test.cpp
  tests/win32/ScratchFolder.cpp
  tests/win32/TagLibLink_win32_test.cpp
  tests/win32/TagLines_win32_test.cpp
  tests/win32/Watch_win32_test.cpp
  tests/win32/WideText_test.cpp
  tests/win32/Window_test.cpp
)

# The files above as absolute paths, for use in any folder's CMakeLists.
function(rivulist_test_sources out)
  set(sources)
  foreach(list IN LISTS ARGN)
    foreach(file IN LISTS ${list})
      list(APPEND sources ${PROJECT_SOURCE_DIR}/${file})
    endforeach()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
