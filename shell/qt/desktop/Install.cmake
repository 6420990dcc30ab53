# Installs the program with what a Linux desktop expects beside it, and
# packs the same files into a Debian package (cpack -G DEB).
include(GNUInstallDirs)

# Debian keeps man pages compressed, with no time stamp in the archive.
configure_file(${CMAKE_CURRENT_LIST_DIR}/rivulist.1 ${CMAKE_CURRENT_BINARY_DIR}/rivulist.1 @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/rivulist.1.gz
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/rivulist.1 > ${CMAKE_CURRENT_BINARY_DIR}/rivulist.1.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/rivulist.1
  VERBATIM)
add_custom_target(rivulist_man ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/rivulist.1.gz)

# The package's changelog, compressed the same way, and its licence in the
# machine-readable form Debian reads.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  VERBATIM)
add_custom_target(rivulist_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)

install(TARGETS rivulist RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS rivulist_window_module LIBRARY DESTINATION ${RIVULIST_WINDOW_MODULE_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/rivulist.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/rivulist.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rivulist.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# TagLib's notice beside our own (docs/licences.md).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
              ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The user unit that keeps a folder's playlists up to date. lib, not
# CMAKE_INSTALL_LIBDIR: systemd looks in lib/systemd/user under /usr and
# /usr/local, never in a multiarch folder.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/rivulist-watch@.service DESTINATION lib/systemd/user)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rivulist)
set(CPACK_PACKAGE_CONTACT "Rivulist maintainers <rivulist@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writes an M3U8 playlist for every folder of a music tree")
# Debian shows the description as it stands: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Rivulist walks a music folder and writes one M3U8 playlist per folder that
holds tracks, into the folder given, with paths relative to it, so the set
moves with the tree. It runs from the command line or in a small window that
takes dropped folders.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries' own dependencies miss these: Qt only recommends its
# platform plugins, without which no window opens, and the menu is Japanese.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic")
include(CPack)
