# Cross-builds the 64-bit Windows program with Debian's MinGW-w64 (the POSIX
# thread model, which std::thread and std::mutex in GoogleTest need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RIVULIST_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RIVULIST_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RIVULIST_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RIVULIST_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RIVULIST_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe each: no libstdc++, libgcc or winpthread DLLs to ship
# beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
