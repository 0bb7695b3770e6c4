# Run by cpack (CPACK_POST_BUILD_SCRIPTS, see packaging.cmake) on each Debian
# package it built, so that the package's bytes depend on the commit alone.
# cpack's own .deb depends on two things besides:
# - the modes in the ar headers: cpack takes them from the member files it
#   wrote, so they follow the umask (0600 under 077, 0664 under 002);
# - Installed-Size: cpack adds up the lengths the file system reports for the
#   package's files and folders, and a folder is 4096 bytes long on ext4 but a
#   few dozen on tmpfs.
# So the control member is written anew, with Installed-Size counted as
# dpkg-gencontrol counts it (each file's size in KiB rounded up, 1 per folder),
# by GNU tar with fixed owners, modes, order and times and by gzip -n, and the
# ar archive is put together anew with mode 0644 throughout, as dpkg-deb writes
# it. The data member is kept as cpack wrote it.
#
# Uses CPACK_ZIM_TAR, CPACK_ZIM_GZIP and CPACK_ZIM_CMAKE; the time stamps are SOURCE_DATE_EPOCH's
# where it is set (packaging.cmake sets it from the commit), else now.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(stamp "$ENV{SOURCE_DATE_EPOCH}")
else()
  string(TIMESTAMP stamp "%s" UTC)
endif()

# ar_header(OUT NAME SIZE): the 60-byte header of one member.
function(ar_header out name size)
  set(header "")
  foreach(field_width IN ITEMS "${name}|16" "${stamp}|12" "0|6" "0|6" "100644|8" "${size}|10")
    string(REPLACE "|" ";" field_width "${field_width}")
    list(GET field_width 0 field)
    list(GET field_width 1 width)
    string(LENGTH "${field}" length)
    math(EXPR padding "${width} - ${length}")
    string(REPEAT " " ${padding} spaces)
    string(APPEND header "${field}${spaces}")
  endforeach()
  set(${out} "${header}`\n" PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(work "${CPACK_TOPLEVEL_DIRECTORY}/deb-normalize")
  file(REMOVE_RECURSE "${work}")
  file(ARCHIVE_EXTRACT INPUT "${package}" DESTINATION "${work}/members")
  file(ARCHIVE_EXTRACT INPUT "${work}/members/control.tar.gz" DESTINATION "${work}/control")
  file(ARCHIVE_EXTRACT INPUT "${work}/members/data.tar.gz" DESTINATION "${work}/data")

  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${work}/data/*")
  set(kib 0)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}")
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE "${entry}" size)
      math(EXPR kib "${kib} + (${size} + 1023) / 1024")
    endif()
  endforeach()
  file(READ "${work}/control/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
  file(WRITE "${work}/control/control" "${control}")
  file(GLOB control_files RELATIVE "${work}/control" "${work}/control/*")
  # The maintainer scripts 0755 (dpkg runs them), the rest 0644, whatever
  # the umask gave the extracted files.
  foreach(control_file IN LISTS control_files)
    if(control_file MATCHES "^(preinst|postinst|prerm|postrm)$")
      file(CHMOD "${work}/control/${control_file}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
           GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD "${work}/control/${control_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
  list(TRANSFORM control_files PREPEND "./")
  execute_process(
    COMMAND "${CPACK_ZIM_TAR}" --create --format=gnu --sort=name --owner=root:0 --group=root:0
            --mtime=@${stamp} -C "${work}/control" ${control_files}
    COMMAND "${CPACK_ZIM_GZIP}" -9 -n
    OUTPUT_FILE "${work}/control.tar.gz"
    RESULTS_VARIABLE statuses)
  if(NOT statuses STREQUAL "0;0")
    message(FATAL_ERROR "${package}: writing control.tar.gz failed (${statuses})")
  endif()

  # "!<arch>\n", then each member: header, data, and a newline after data of
  # odd length.
  file(WRITE "${work}/ar-magic" "!<arch>\n")
  file(WRITE "${work}/ar-padding" "\n")
  set(pieces "${work}/ar-magic")
  foreach(member debian-binary control.tar.gz data.tar.gz)
    set(data "${work}/members/${member}")
    if(member STREQUAL "control.tar.gz")
      set(data "${work}/control.tar.gz")
    endif()
    file(SIZE "${data}" size)
    ar_header(header "${member}" ${size})
    file(WRITE "${work}/ar-header-${member}" "${header}")
    list(APPEND pieces "${work}/ar-header-${member}" "${data}")
    math(EXPR odd "${size} % 2")
    if(odd)
      list(APPEND pieces "${work}/ar-padding")
    endif()
  endforeach()
  execute_process(COMMAND "${CPACK_ZIM_CMAKE}" -E cat ${pieces}
                  OUTPUT_FILE "${work}/package.deb" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${package}: putting the package together failed")
  endif()
  file(RENAME "${work}/package.deb" "${package}")
  file(REMOVE_RECURSE "${work}")
endforeach()
