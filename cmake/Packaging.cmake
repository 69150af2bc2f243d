# Installation into /usr and the Debian package (`cmake --build build --target package`
# writes build/quorvane_<version>_amd64.deb). The VST3 bundle goes where hosts scan for
# system plug-ins, the Standalone becomes the `quorvane` command with a desktop entry and
# icons, and the renderer comes with its manual page.
include(GNUInstallDirs)

set(QUORVANE_MAINTAINER "Halvoren <support@halvoren.audio>")
# The day this version was released, for the Debian changelog (RFC 5322).
set(QUORVANE_RELEASE_DATE "Thu, 17 Dec 2026 12:00:00 +0000")

set(docs "${CMAKE_BINARY_DIR}/doc")
set(QUORVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorvane)

# Manual pages and the Debian changelog are installed compressed, as Debian's policy asks.
function(quorvane_gzip source target)
    add_custom_command(OUTPUT "${target}"
        COMMAND gzip -9n -c "${source}" > "${target}"
        DEPENDS "${source}")
endfunction()
quorvane_gzip("${PROJECT_SOURCE_DIR}/docs/quorvane-render.1" "${docs}/quorvane-render.1.gz")
quorvane_gzip("${PROJECT_SOURCE_DIR}/docs/quorvane.1" "${docs}/quorvane.1.gz")

install(TARGETS quorvane-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${docs}/quorvane-render.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(QUORVANE_BUILD_PLUGIN)
    install(DIRECTORY "${QUORVANE_VST3_BUNDLE}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
    install(PROGRAMS "$<TARGET_FILE:Quorvane_Standalone>" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME quorvane)
    install(FILES "${docs}/quorvane.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    # The bundle and the renamed application are not installed as targets, so CPack's
    # stripping misses them: stripped here as dh_strip would.
    install(CODE "
        foreach(binary bin/quorvane lib/vst3/QUORVANE.vst3/Contents/x86_64-linux/QUORVANE.so)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()")
    install(FILES packaging/quorvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

    # The icon at the hicolor theme's sizes, drawn from the brand's mark by the build.
    add_executable(quorvane-icons tools/brand/Icons.cpp)
    target_link_libraries(quorvane-icons PRIVATE quorvane_glass)
    set(icons "${CMAKE_BINARY_DIR}/icons")
    add_custom_command(OUTPUT "${icons}/256x256/apps/quorvane.png"
        COMMAND quorvane-icons "${icons}"
        DEPENDS quorvane-icons
        COMMENT "Drawing the application icons")
    add_custom_target(quorvane-icon-files ALL DEPENDS "${icons}/256x256/apps/quorvane.png")
    install(DIRECTORY "${icons}/" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

# /usr/share/doc/quorvane: the README, what changed, and the machine-readable copyright
# file with the fonts' licence in full (it is not among Debian's common licences).
file(READ resources/OFL-Onest.txt ofl)
string(REGEX REPLACE "^[^\n]*\n\n" "" ofl "${ofl}")        # the copyright line is the file's own
string(REGEX REPLACE "[ \t\r]+\n" "\n" ofl "${ofl}")
string(STRIP "${ofl}" ofl)
foreach(pass 1 2) # a blank line is " ." in the field (twice: runs of blank lines overlap)
    string(REGEX REPLACE "\n\n" "\n.\n" ofl "${ofl}")
endforeach()
string(REGEX REPLACE "\n" "\n " ofl "${ofl}")
configure_file(packaging/copyright.in "${docs}/copyright" @ONLY)
configure_file(packaging/changelog.Debian.in "${docs}/changelog" @ONLY)
quorvane_gzip("${docs}/changelog" "${docs}/changelog.gz")
add_custom_target(quorvane-doc-files ALL
    DEPENDS "${docs}/changelog.gz" "${docs}/quorvane-render.1.gz" "${docs}/quorvane.1.gz")
install(FILES README.md CHANGELOG.md "${docs}/copyright" "${docs}/changelog.gz" DESTINATION ${QUORVANE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Halvoren)
set(CPACK_PACKAGE_CONTACT "${QUORVANE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "loudness clipper plug-in (VST3), standalone application and renderer")
# The extended description (CPack puts the summary above it and indents each line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorvane trims and drives the level, bends it through one of five clip
curves (optionally oversampled and anti-aliased), blends a time-aligned dry
copy, and holds the output under its ceiling with a lookahead limiter that
catches true peaks. It meters clipping and loudness, and plays level-matched
or the delta.
.
This package holds the VST3 plug-in, the standalone application (quorvane)
and the command-line renderer (quorvane-render).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies: what dpkg-shlibdeps finds the binaries linking, never a hand-kept list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
