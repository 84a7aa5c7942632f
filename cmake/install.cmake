# Installation, desktop integration, the user manual, the man page and the
# Debian package.
#
# The executable finds its parts relative to itself (platform/install_layout.h):
#   <prefix>/bin/tarnwick
#   <prefix>/lib/tarnwick/libtarnwick_qt.so          the Qt module
#   <prefix>/share/tarnwick/gfx/*.zip                 theme packs
#   <prefix>/share/doc/tarnwick/manual/tarnwick.html  "User Manual..."
# These places are fixed; only the desktop files and the man page follow
# GNUInstallDirs freely.
include(GNUInstallDirs)

if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATADIR STREQUAL "share")
  message(FATAL_ERROR "tarnwick finds its parts in ../lib/tarnwick and ../share beside bin/: "
                      "CMAKE_INSTALL_BINDIR must be \"bin\" and CMAKE_INSTALL_DATADIR \"share\"")
endif()
set(TARNWICK_PRIVATE_LIBDIR lib/tarnwick)
set(TARNWICK_THEMEDIR ${CMAKE_INSTALL_DATADIR}/tarnwick/gfx)
set(TARNWICK_MANUALDIR ${CMAKE_INSTALL_DATADIR}/doc/tarnwick/manual)

# The executable holds the base library and links only the system's
# libraries; the module takes the base from it and links only the system's
# too: neither has a search path. The shared base library is for the tests
# and the benchmark and is not installed.
install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tarnwick_qt LIBRARY DESTINATION ${TARNWICK_PRIVATE_LIBDIR})

# Theme packs and icons are made by the build; an install without them is
# still a working one (built-in pictures).
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/gfx/ DESTINATION ${TARNWICK_THEMEDIR} OPTIONAL
        FILES_MATCHING PATTERN "*.zip")
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons OPTIONAL
        FILES_MATCHING PATTERN "tarnwick.png")

# The user manual with its picture of the window: copied beside the program
# in the build tree, so that "User Manual..." works there too, and installed
# from that copy. tarnwick_screenshot takes the picture afresh there.
set(TARNWICK_MANUAL_FILES tarnwick.html tarnwick.css tarnwick1.jpg batch.jpg)
set(manual_outputs)
foreach(file IN LISTS TARNWICK_MANUAL_FILES)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/bin/manual/${file}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/docs/manual/${file}
            ${CMAKE_BINARY_DIR}/bin/manual/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/manual/${file}
    VERBATIM)
  list(APPEND manual_outputs ${CMAKE_BINARY_DIR}/bin/manual/${file})
endforeach()
add_custom_target(tarnwick_manual ALL DEPENDS ${manual_outputs})
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/manual/ DESTINATION ${TARNWICK_MANUALDIR}
        FILES_MATCHING PATTERN "*.html" PATTERN "*.css" PATTERN "*.jpg" PATTERN "*.png")

# The manual's picture of the window taken afresh by the screenshot mode
# on a virtual display (docs/manual/tarnwick1.jpg is one such picture). Not
# part of the default build: it needs xvfb-run and the window face.
find_program(TARNWICK_XVFB_RUN xvfb-run)
if(TARNWICK_XVFB_RUN)
  add_custom_target(tarnwick_screenshot
    COMMAND ${TARNWICK_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:tarnwick> -T ${CMAKE_BINARY_DIR}/bin/manual/
    DEPENDS tarnwick tarnwick_manual
    COMMENT "Taking the manual's screenshot of the window"
    VERBATIM)
endif()

# The man page, compressed as Debian installs man pages.
find_program(TARNWICK_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/man/tarnwick.1.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/tarnwick.1 ${CMAKE_BINARY_DIR}/man/tarnwick.1
  COMMAND ${TARNWICK_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/tarnwick.1
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/tarnwick.1
  VERBATIM)
add_custom_target(tarnwick_man ALL DEPENDS ${CMAKE_BINARY_DIR}/man/tarnwick.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/man/tarnwick.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/docs/tarnwick.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/docs/example.lumacraft.tarnwick.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The licence and the changelog, where Debian looks for them: the copyright
# file in its machine-readable form, the changelog compressed.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/debian/changelog ${CMAKE_BINARY_DIR}/doc/changelog
  COMMAND ${TARNWICK_GZIP} -9nf ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/debian/changelog
  VERBATIM)
add_custom_target(tarnwick_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/docs/debian/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnwick)
# The manual registered with doc-base, so documentation browsers list it;
# the entry names the manual by its path under the prefix installed to.
install(CODE "set(TARNWICK_DOCDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc/tarnwick\")
  configure_file(${CMAKE_SOURCE_DIR}/docs/debian/tarnwick-manual.in
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc-base/tarnwick-manual\" @ONLY)")

# Debian package: cpack -G DEB in the build folder (scripts/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Lumacraft)
set(CPACK_PACKAGE_CONTACT "Lumacraft <support@lumacraft.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "JPEG to Targa (TGA) image converter")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Lumacraft <support@lumacraft.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.lumacraft.example/tarnwick/")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tarnwick converts JPEG photos into Truevision Targa (TGA) files. Between\n\
loading and saving it can rotate, resize, mirror and colour-correct an\n\
image, turn it to greyscale or black and white, frame it and watermark it\n\
with a text or a picture, and name the output from a file-name mask.\n\
It is a small window for converting one photo at a time and a console\n\
tool for scripts.")
# Library dependencies are read from the binaries; they bring in libqt6gui6,
# which on Debian 12 also holds the xcb and offscreen platform plugins that
# the window and the drawing layer load. The text watermark needs a font
# for its default names (Arial, Tahoma, Verdana), which no binary links;
# fontconfig answers them from either package. xdg-utils opens the manual
# and the web links (F1 and the Help menu); without it they would do nothing
# and say nothing, so it is a dependency. qt6-wayland holds the Wayland platform plugin, which a
# Wayland session without XWayland needs to show the window.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation | fonts-dejavu-core, qt6-wayland, xdg-utils")
# FreeImage and libarchive are loaded with dlopen on first use
# (engine/codec/freeimage_loader.cpp, config/theme_pack.cpp), so no binary names
# them and the dependencies must be stated.
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libfreeimage3 (>= 3.18.0), libarchive13 (>= 3.2.1)")
set(CPACK_STRIP_FILES ON)
# Drops CPack's ldconfig calls, useless for the private folder, and strips
# the binaries as Debian's own tools do (cmake/deb_finish.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_finish.cmake)
include(CPack)
