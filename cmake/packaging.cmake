# What `cmake --install` puts beside the binary (the manual page, the bash
# completion, the copyright file and the changelog), and the Debian package
# that `cpack -G DEB` builds from the same install rules (scripts/package).
# Included at the end of the top-level CMakeLists.txt.

# The manual page, compressed as Debian installs manual pages. gzip -n leaves
# the name and time stamp out, so the same page gives the same bytes.
find_program(ZIM_SERIAL_GZIP gzip REQUIRED)
set(ZIM_SERIAL_MAN_SOURCE ${CMAKE_SOURCE_DIR}/doc/zim-serial.1)
set(ZIM_SERIAL_MAN_PAGE ${CMAKE_BINARY_DIR}/man/zim-serial.1)
add_custom_command(
  OUTPUT ${ZIM_SERIAL_MAN_PAGE}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${ZIM_SERIAL_MAN_SOURCE} ${ZIM_SERIAL_MAN_PAGE}
  COMMAND ${ZIM_SERIAL_GZIP} -9 -n -f ${ZIM_SERIAL_MAN_PAGE}
  DEPENDS ${ZIM_SERIAL_MAN_SOURCE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(zim_serial_man_page ALL DEPENDS ${ZIM_SERIAL_MAN_PAGE}.gz)
install(FILES ${ZIM_SERIAL_MAN_PAGE}.gz DESTINATION share/man/man1)

# Completion of the switches, where bash-completion loads it on first use.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/bash-completion/zim-serial
        DESTINATION share/bash-completion/completions)

# The licence in the machine-readable Debian format, and the changelog,
# compressed the same way as the manual page (a native package's changelog is
# changelog.gz).
set(ZIM_SERIAL_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog)
add_custom_command(
  OUTPUT ${ZIM_SERIAL_CHANGELOG}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${ZIM_SERIAL_CHANGELOG}
  COMMAND ${ZIM_SERIAL_GZIP} -9 -n -f ${ZIM_SERIAL_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(zim_serial_changelog ALL DEPENDS ${ZIM_SERIAL_CHANGELOG}.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${ZIM_SERIAL_CHANGELOG}.gz
        DESTINATION share/doc/zim-serial)

# The Debian package: one static binary and the files above, no runtime
# dependencies. The architecture is the build machine's, as dpkg reports it.
set(ZIM_SERIAL_PACKAGE_CONTACT "zim-serial maintainers <zim-serial@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zim-serial)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZIM_SERIAL_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stable machine serial number from the SMBIOS tables")
set(CPACK_PACKAGE_DESCRIPTION
    "zim-serial reads the firmware's SMBIOS tables from /sys/firmware/dmi/tables
and prints the MD5 digest of the Serial Number strings of the Baseboard,
System and Enclosure structures: a serial number of the machine that stays
the same across reinstallations. It can also print the system UUID, the
logical CPU count, and a three-line report of the serial, the UUID and the
CPU count.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The binary is linked statically: nothing to depend on at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
include(CPack)
