# The Debian package, made from the normal build with `cpack -G DEB` in the
# build folder: the player, the render tool, the piece compiler, their manual
# pages, a desktop entry and icon, the copyright and the changelog. The
# package takes every install() rule of the build.
if(WIN32 OR EMSCRIPTEN OR NOT TARGET quillmoor OR NOT TARGET quillmoor-render OR NOT TARGET quillmoor-songc)
  return()
endif()

set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(DOC_DIR share/doc/quillmoor)
set(READ_ONLY PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS quillmoor quillmoor-render quillmoor-songc RUNTIME DESTINATION bin)
# The instrument plugin's bundle comes by its own install rule
# (QUILLMOOR_LV2_DIR, lib/lv2 under the prefix: /usr/lib/lv2/). It is
# installed as a folder, which CPack does not strip, so its shared object is
# stripped here.
if(TARGET quillmoor_lv2)
  install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUILLMOOR_LV2_DIR}/quillmoor.lv2/quillmoor.so\"
    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"cannot strip the plugin's shared object\")
    endif()")
endif()

# Manual pages from each program's --help, so that they never drift.
set(MAN_PAGES)
foreach(page "quillmoor|play a trance piece on a built-in software synthesizer"
             "quillmoor-render|render a Quillmoor song image to a WAV file"
             "quillmoor-songc|compile a Quillmoor piece source into a song image")
  string(REPLACE "|" ";" page "${page}")
  list(GET page 0 program)
  list(GET page 1 summary)
  set(man_page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
            "-DSUMMARY=${summary}" -DVERSION=${PROJECT_VERSION} -DOUTPUT=${man_page}
            -P ${PACKAGING_DIR}/man_page.cmake
    DEPENDS ${program} ${PACKAGING_DIR}/man_page.cmake
    COMMENT "Writing the manual page of ${program}")
  list(APPEND MAN_PAGES ${man_page})
endforeach()
add_custom_target(quillmoor_man_pages ALL DEPENDS ${MAN_PAGES})
install(FILES ${MAN_PAGES} DESTINATION share/man/man1 ${READ_ONLY})

# Debian keeps a native package's changelog gzipped, without a time stamp.
set(CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${PACKAGING_DIR}/changelog > ${CHANGELOG_GZ}
  DEPENDS ${PACKAGING_DIR}/changelog)
add_custom_target(quillmoor_changelog ALL DEPENDS ${CHANGELOG_GZ})
file(STRINGS ${PACKAGING_DIR}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^quillmoor \\(${PROJECT_VERSION}\\)")
  message(WARNING "packaging/changelog has no entry for ${PROJECT_VERSION} at the top: add one")
endif()

install(FILES ${CHANGELOG_GZ} ${PACKAGING_DIR}/copyright DESTINATION ${DOC_DIR} ${READ_ONLY})
install(FILES ${PACKAGING_DIR}/quillmoor.desktop DESTINATION share/applications ${READ_ONLY})
install(FILES ${PACKAGING_DIR}/quillmoor.svg DESTINATION share/icons/hicolor/scalable/apps ${READ_ONLY})

set(CPACK_PACKAGE_NAME quillmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "The Quillmoor developers <maintainers@quillmoor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music player with a built-in software synthesizer")
# CPack indents the long description and marks its empty lines itself.
set(CPACK_PACKAGE_DESCRIPTION
"Quillmoor plays one piece of music, the trance piece Ostravel - Brindlewake,
which it carries inside itself as a compact song image and synthesizes in
real time: wavetable voices built from spectra, noise, envelopes, LFOs, a
modulation matrix, filters and an effect chain per instrument.

The package holds the player (quillmoor), a renderer that writes the piece
or any song image to a WAV file exactly as the player streams it
(quillmoor-render), and the compiler of the piece's text source into a song
image (quillmoor-songc).")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quillmoor.org)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
