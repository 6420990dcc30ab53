# TagLib, which reads the tracks' tags, as the interface target
# rivulist_taglib: Debian's shared library on Linux; a static build under
# RIVULIST_TAGLIB_PREFIX (lib/libtag.a, include/taglib) when cross-building
# the Windows program, which ships as one .exe.
add_library(rivulist_taglib INTERFACE)
if(WIN32)
  set(RIVULIST_TAGLIB_PREFIX "" CACHE PATH "A prefix holding a static TagLib built with MinGW")
  if(NOT EXISTS "${RIVULIST_TAGLIB_PREFIX}/lib/libtag.a" OR NOT EXISTS "${RIVULIST_TAGLIB_PREFIX}/include/taglib")
    message(FATAL_ERROR "The Windows program needs a static TagLib: set RIVULIST_TAGLIB_PREFIX to a prefix "
                        "holding lib/libtag.a and include/taglib (now '${RIVULIST_TAGLIB_PREFIX}'); "
                        "scripts/build-taglib-win.sh builds one from Debian's source package")
  endif()
  target_include_directories(rivulist_taglib SYSTEM INTERFACE "${RIVULIST_TAGLIB_PREFIX}/include"
                                                              "${RIVULIST_TAGLIB_PREFIX}/include/taglib")
  # Without it TagLib's headers declare every function imported from a DLL.
  target_compile_definitions(rivulist_taglib INTERFACE TAGLIB_STATIC)
  # TagLib inflates compressed ID3v2 frames with zlib, MinGW's own.
  find_library(RIVULIST_MINGW_ZLIB NAMES libz.a z PATHS /usr/x86_64-w64-mingw32/lib REQUIRED)
  target_link_libraries(rivulist_taglib INTERFACE "${RIVULIST_TAGLIB_PREFIX}/lib/libtag.a" "${RIVULIST_MINGW_ZLIB}")
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(RIVULIST_TAGLIB REQUIRED IMPORTED_TARGET taglib)
  target_link_libraries(rivulist_taglib INTERFACE PkgConfig::RIVULIST_TAGLIB)
endif()
