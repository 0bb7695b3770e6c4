# What `cmake --install` puts beside the binary (the manual page), and the
# Debian package that `cpack -G DEB` builds from the same install rules.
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

# The Debian package: one static binary and its manual page, no runtime
# dependencies. The architecture is the target's: the build machine's in a
# native build, as dpkg reports it; in a cross build, Debian's name for the
# processor of the toolchain file.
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
if(CMAKE_CROSSCOMPILING)
  set(zim_debian_architectures aarch64 arm64 x86_64 amd64 armv7l armhf i686 i386
                               riscv64 riscv64 ppc64le ppc64el s390x s390x)
  list(FIND zim_debian_architectures "${CMAKE_SYSTEM_PROCESSOR}" zim_index)
  if(zim_index LESS 0)
    message(WARNING "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}: "
                    "set CPACK_DEBIAN_PACKAGE_ARCHITECTURE for cpack")
  else()
    math(EXPR zim_index "${zim_index} + 1")
    list(GET zim_debian_architectures ${zim_index} CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  endif()
endif()
include(CPack)
