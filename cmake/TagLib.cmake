# TagLib, the tag reader's library, as one interface target, rivulist_taglib.
# Linux links Debian's shared libtag1-dev; the Windows program links the same
# version, built statically from Debian's source package by
# scripts/build-taglib-win.sh, whose prefix is RIVULIST_TAGLIB_PREFIX.
add_library(rivulist_taglib INTERFACE)
if(WIN32)
  set(RIVULIST_TAGLIB_PREFIX "" CACHE PATH "TagLib built for Windows (scripts/build-taglib-win.sh)")
  set(library ${RIVULIST_TAGLIB_PREFIX}/lib/libtag.a)
  if(NOT RIVULIST_TAGLIB_PREFIX OR NOT EXISTS ${library})
    message(FATAL_ERROR "No static TagLib for Windows at RIVULIST_TAGLIB_PREFIX='${RIVULIST_TAGLIB_PREFIX}' "
                        "(no ${library}): build it with scripts/build-taglib-win.sh")
  endif()
  # libz.a by name: the import library beside it would make the program
  # need zlib1.dll.
  find_library(RIVULIST_ZLIB_STATIC NAMES libz.a REQUIRED)
  # Both include forms, as pkg-config's -I/usr/include/taglib and the
  # system's /usr/include give them on Linux.
  target_include_directories(rivulist_taglib SYSTEM INTERFACE ${RIVULIST_TAGLIB_PREFIX}/include
                                                              ${RIVULIST_TAGLIB_PREFIX}/include/taglib)
  # Without it the headers declare every class dllimport.
  target_compile_definitions(rivulist_taglib INTERFACE TAGLIB_STATIC)
  target_link_libraries(rivulist_taglib INTERFACE ${library} ${RIVULIST_ZLIB_STATIC})
  unset(library)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
  target_link_libraries(rivulist_taglib INTERFACE PkgConfig::TAGLIB)
endif()
