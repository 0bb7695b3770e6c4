# What `cmake --install` puts beside the binary (the manual page, the bash
# completion, the copyright file and the changelog, the Ansible fact and
# playbook), and the Debian package that `cpack -G DEB` builds from the same
# install rules (scripts/package, which stages the same rules for the RPM
# package and the tarball too).
# Included at the end of the top-level CMakeLists.txt.

# zim_serial_gzip(TARGET SOURCE OUTPUT): OUTPUT.gz, a copy of SOURCE compressed
# as Debian installs manual pages and changelogs, built by TARGET (part of all
# and of zim_serial_installed). gzip -n leaves the name and time stamp out, so
# the same file gives the same bytes.
find_program(ZIM_SERIAL_GZIP gzip REQUIRED)
# Everything that `cmake --install` installs, built: scripts/run builds it, so
# that an install straight after it finds every file.
add_custom_target(zim_serial_installed)
add_dependencies(zim_serial_installed zim-serial)
function(zim_serial_gzip target source output)
  get_filename_component(name ${output} NAME)
  add_custom_command(
    OUTPUT ${output}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
    COMMAND ${ZIM_SERIAL_GZIP} -9 -n -f ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output}.gz)
  add_dependencies(zim_serial_installed ${target})
endfunction()

# The manual page.
set(ZIM_SERIAL_MAN_PAGE ${CMAKE_BINARY_DIR}/man/zim-serial.1)
zim_serial_gzip(zim_serial_man_page ${CMAKE_SOURCE_DIR}/doc/zim-serial.1 ${ZIM_SERIAL_MAN_PAGE})
install(FILES ${ZIM_SERIAL_MAN_PAGE}.gz DESTINATION share/man/man1)

# The publisher, its manual page and its systemd unit (not enabled by
# installing: enabling it makes the hid readable by every local user). The
# unit goes where systemd looks for a package's units under the prefix.
install(CODE [[file(REMOVE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/sbin/zim-serial-publish")]])
install(TARGETS zim-serial-publish RUNTIME DESTINATION sbin)
add_dependencies(zim_serial_installed zim-serial-publish)
set(ZIM_SERIAL_PUBLISH_MAN_PAGE ${CMAKE_BINARY_DIR}/man/zim-serial-publish.8)
zim_serial_gzip(zim_serial_publish_man_page ${CMAKE_SOURCE_DIR}/doc/zim-serial-publish.8 ${ZIM_SERIAL_PUBLISH_MAN_PAGE})
install(FILES ${ZIM_SERIAL_PUBLISH_MAN_PAGE}.gz DESTINATION share/man/man8)
# The unit's ExecStart and ExecStop name the publisher where this install puts it:
# /usr/sbin for the packages, as the file says; /usr/local/sbin for a plain
# cmake --install. The prefix is known only when installing (scripts/package
# gives --prefix).
install(CODE "set(zim_unit_source \"${CMAKE_SOURCE_DIR}/packaging/systemd/zim-serial-publish.service\")
set(zim_unit_folder \"${CMAKE_BINARY_DIR}/systemd\")")
install(CODE [[
  file(READ "${zim_unit_source}" zim_unit)
  string(REGEX REPLACE "(\nExec(Start|Stop)=)/usr/sbin/" "\\1${CMAKE_INSTALL_PREFIX}/sbin/" zim_unit "${zim_unit}")
  file(WRITE "${zim_unit_folder}/zim-serial-publish.service" "${zim_unit}")
  file(INSTALL "${zim_unit_folder}/zim-serial-publish.service"
       DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
]])

# Completion of the switches, where bash-completion loads it on first use.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/bash-completion/zim-serial
        DESTINATION share/bash-completion/completions)

# The licence in the machine-readable Debian format, and the changelog,
# compressed the same way as the manual page (a native package's changelog is
# changelog.gz).
set(ZIM_SERIAL_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog)
zim_serial_gzip(zim_serial_changelog ${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${ZIM_SERIAL_CHANGELOG})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${ZIM_SERIAL_CHANGELOG}.gz
        DESTINATION share/doc/zim-serial)

# The Ansible fact, the role that puts it in place and the inventory playbook
# (README.md, "Across a fleet"): for the controller to use from here, not
# installed into Ansible's own folders. Each file by name and mode, so that
# neither the checkout's modes nor a cache folder reach the package. The fact
# is a Python program for the managed hosts, which the role writes there with
# an interpreter line; here it is data, and the package needs no Python.
set(zim_ansible ${CMAKE_SOURCE_DIR}/packaging/ansible)
install(FILES ${zim_ansible}/zim-serial-inventory.yml DESTINATION share/zim-serial/ansible)
# The alert rules on the publisher's metric, for Prometheus's rule_files.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/prometheus/zim-serial.rules.yml DESTINATION share/zim-serial/prometheus)
install(FILES ${zim_ansible}/filter_plugins/zim_serial_inventory.py DESTINATION share/zim-serial/ansible/filter_plugins)
install(FILES ${zim_ansible}/action_plugins/zim_serial_inventory_files.py
        DESTINATION share/zim-serial/ansible/action_plugins)
install(FILES ${zim_ansible}/roles/zim_serial_fact/defaults/main.yml
        DESTINATION share/zim-serial/ansible/roles/zim_serial_fact/defaults)
install(FILES ${zim_ansible}/roles/zim_serial_fact/tasks/main.yml
        DESTINATION share/zim-serial/ansible/roles/zim_serial_fact/tasks)
install(FILES ${zim_ansible}/roles/zim_serial_fact/files/zim_serial_fact.py
        DESTINATION share/zim-serial/ansible/roles/zim_serial_fact/files)

# The Zabbix agent's and snmpd's readers of the published identity: the
# reader program, the agent's key file and snmpd's extend lines in the folders
# each daemon includes (/etc, whatever the prefix), and the Zabbix server's
# template beside the Ansible files. The two configuration files name the
# reader where this install puts it, as the unit names the publisher.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/readers/read-identity DESTINATION lib/zim-serial)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zabbix/zim-serial-template.yaml DESTINATION share/zim-serial/zabbix)
install(CODE "set(zim_readers_source \"${CMAKE_SOURCE_DIR}/packaging\")
set(zim_readers_folder \"${CMAKE_BINARY_DIR}/readers\")")
install(CODE [[
  # /etc for the system's prefixes only: an install into a staging prefix
  # without DESTDIR (scripts/image, scripts/sbom) keeps them under that
  # prefix rather than writing the machine's own /etc.
  if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
    set(zim_etc /etc)
  else()
    set(zim_etc "${CMAKE_INSTALL_PREFIX}/etc")
  endif()
  foreach(zim_reader zabbix/zim-serial.conf:${zim_etc}/zabbix/zabbix_agentd.conf.d
                     snmp/zim-serial.conf:${zim_etc}/snmp/snmpd.conf.d)
    string(REPLACE ":" ";" zim_reader "${zim_reader}")
    list(GET zim_reader 0 zim_reader_file)
    list(GET zim_reader 1 zim_reader_folder)
    file(READ "${zim_readers_source}/${zim_reader_file}" zim_reader_text)
    string(REPLACE "/usr/lib/zim-serial/" "${CMAKE_INSTALL_PREFIX}/lib/zim-serial/" zim_reader_text "${zim_reader_text}")
    get_filename_component(zim_reader_kind "${zim_reader_file}" DIRECTORY)
    file(WRITE "${zim_readers_folder}/${zim_reader_kind}/zim-serial.conf" "${zim_reader_text}")
    file(INSTALL "${zim_readers_folder}/${zim_reader_kind}/zim-serial.conf" DESTINATION "${zim_reader_folder}"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
]])
# dpkg keeps an administrator's changes to them across upgrades.
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles
     "/etc/snmp/snmpd.conf.d/zim-serial.conf\n/etc/zabbix/zabbix_agentd.conf.d/zim-serial.conf\n")
list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)

# Podman's settings for hosts whose limits its defaults exceed, which the
# README's Podman commands name (CONTAINERS_CONF=/usr/share/zim-serial/containers.conf).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/podman/containers.conf DESTINATION share/zim-serial)
# The runtime configuration of the README's ctr run, which has no flag of its
# own that unmasks /sys/firmware alone.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/containerd/config.json DESTINATION share/zim-serial/containerd)

# The Debian package: one static binary and the files above, no runtime
# dependencies. The architecture is the target's: the build machine's in a
# native build, as dpkg reports it; in a cross build, Debian's name for the
# processor of the toolchain file.
set(ZIM_SERIAL_PACKAGE_CONTACT "zim-serial maintainers <zim-serial@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zim-serial)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZIM_SERIAL_PACKAGE_CONTACT})
# The description of both packages, written here alone: the Debian
# package's and, through the RPM build recipe configured below, the RPM
# package's.
set(ZIM_SERIAL_PACKAGE_SUMMARY "stable machine serial number from the SMBIOS tables")
set(ZIM_SERIAL_PACKAGE_DESCRIPTION
    "zim-serial reads the firmware's SMBIOS tables from /sys/firmware/dmi/tables
and prints the MD5 digest of the Serial Number strings of the Baseboard,
System and Enclosure structures: a serial number of the machine that stays
the same across reinstallations. It can also print the system UUID, the
logical CPU count, and a three-line report of the serial, the UUID and the
CPU count.")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${ZIM_SERIAL_PACKAGE_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION ${ZIM_SERIAL_PACKAGE_DESCRIPTION})
# The RPM package's build recipe (zim-serial.spec), which scripts/package
# hands to rpmbuild. A Debian synopsis is a phrase in lower case; RPM's
# Summary begins with a capital letter (rpmlint's summary-not-capitalized),
# so there the first letter is raised.
string(SUBSTRING "${ZIM_SERIAL_PACKAGE_SUMMARY}" 0 1 zim_first)
string(SUBSTRING "${ZIM_SERIAL_PACKAGE_SUMMARY}" 1 -1 zim_rest)
string(TOUPPER "${zim_first}" zim_first)
set(ZIM_SERIAL_RPM_SUMMARY "${zim_first}${zim_rest}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/rpm/zim-serial.spec ${CMAKE_BINARY_DIR}/packaging/zim-serial.spec @ONLY)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The folders of the package: 0755 whatever the umask of whoever runs cpack.
# Installing creates them under the umask (CMake's default directory
# permissions do not override it), so they are set after staging.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/CPackFolderModes.cmake)
file(WRITE ${CPACK_PRE_BUILD_SCRIPTS} [[
# Generated by cmake/packaging.cmake: run by cpack between staging and packing.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The binary is linked statically: nothing to depend on at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
# The maintainer scripts: the unit reloaded, re-run on upgrade, stopped and
# the identity withdrawn on removal, its enable link gone with the purge
# (each script says how). They call init-system-helpers, which is Essential.
# Kept 0644 in the tree (they are dpkg's to run, not a user's); the package
# has them 0755 (cmake/deb_normalize.cmake).
list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/prerm ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(CMAKE_CROSSCOMPILING)
  # packaging/architectures: the processor in the first field, Debian's name in the third.
  file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/architectures zim_architectures REGEX "^[^#]")
  foreach(zim_row IN LISTS zim_architectures)
    string(REGEX REPLACE "[ \t]+" ";" zim_row "${zim_row}")
    list(GET zim_row 0 zim_processor)
    if(zim_processor STREQUAL CMAKE_SYSTEM_PROCESSOR)
      list(GET zim_row 2 CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    endif()
  endforeach()
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(WARNING "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR} (packaging/architectures): "
                    "set CPACK_DEBIAN_PACKAGE_ARCHITECTURE for cpack")
  endif()
endif()
# cpack's .deb also depends on the umask (ar header modes) and on the file
# system (Installed-Size): cmake/deb_normalize.cmake writes those parts anew
# after cpack built the package.
find_program(ZIM_SERIAL_TAR tar REQUIRED)
set(CPACK_ZIM_TAR ${ZIM_SERIAL_TAR})
set(CPACK_ZIM_GZIP ${ZIM_SERIAL_GZIP})
set(CPACK_ZIM_CMAKE ${CMAKE_COMMAND})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_normalize.cmake)

# Time stamps in the package: the commit's time (SOURCE_DATE_EPOCH, which
# cpack honours), so that one commit gives one .deb, byte for byte, whoever
# builds it and whenever. Read when cpack runs, since the commit may be newer
# than the configuration; a SOURCE_DATE_EPOCH already set is kept, and outside
# a git checkout the time of packaging stays.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackSourceDate.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} @ONLY CONTENT [[
# Generated by cmake/packaging.cmake: the package's time stamps are the commit's.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C "@CMAKE_SOURCE_DIR@" log -1 --format=%ct
                    OUTPUT_VARIABLE zim_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE zim_git_status)
    if(zim_git_status EQUAL 0 AND zim_commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} "${zim_commit_time}")
    endif()
  endif()
endif()
]])
include(CPack)
