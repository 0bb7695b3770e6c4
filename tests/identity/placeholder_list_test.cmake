# cmake/placeholders.cmake, which the build runs on src/identity/placeholders.txt,
# must refuse a list it cannot make a table of, so that the build fails
# rather than a run: each case is the shipped list with one line added, and
# must fail naming that line; the shipped list must pass.
# Usage: cmake -DSOURCE_DIR=... -DWORK=... -P placeholder_list_test.cmake
set(generator "${SOURCE_DIR}/cmake/placeholders.cmake")
file(READ "${SOURCE_DIR}/src/identity/placeholders.txt" shipped)
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -DINPUT=${SOURCE_DIR}/src/identity/placeholders.txt
                        -DOUTPUT=${WORK}/placeholders.h -P ${generator}
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the shipped list is refused: ${err}")
endif()
string(REGEX MATCHALL "\n" feeds "${shipped}")
list(LENGTH feeds added_line)
math(EXPR added_line "${added_line} + 1")
set(bad_lines
  "serial | To Be \"Filled | a quote"
  "serial | back\\\\slash | a backslash"
  "serial | semi\\;colon | a semicolon"
  "serial |  padded | a space at an end"
  "serial | none | listed twice, in another case"
  "serial | x |"
  "uuid | 0011 | too short"
  "uuid | 00020003000400050006000700080009 | listed twice"
  "uuid | 0002000300040005000600070008000g | not hexadecimal"
  "uuid | 00020003000400050006000700080009ab | too long"
  "serial:x:y"
  "Serial | Default | the kind's case")
string(ASCII 195 169 accented)
list(APPEND bad_lines "serial | caf${accented} | a byte above 7Fh" "serial | tab\there | a tab inside")
foreach(line IN LISTS bad_lines)
  file(WRITE "${WORK}/bad.txt" "${shipped}${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DINPUT=${WORK}/bad.txt -DOUTPUT=${WORK}/bad.h -P ${generator}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  string(REPLACE "\n" " " err "${err}")
  string(REGEX REPLACE " +" " " err "${err}")
  if(status EQUAL 0)
    message(SEND_ERROR "accepted: ${line}")
  elseif(NOT err MATCHES "bad.txt:${added_line}:")
    message(SEND_ERROR "refused without naming line ${added_line}: ${line}: ${err}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DINPUT=${WORK}/absent.txt -DOUTPUT=${WORK}/bad.h -P ${generator}
                RESULT_VARIABLE status ERROR_QUIET)
if(status EQUAL 0)
  message(SEND_ERROR "a list that is not there is accepted")
endif()
