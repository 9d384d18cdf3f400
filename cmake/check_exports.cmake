# Checks what the built library exports against the export list.
#   cmake -DLIBRARY=<.so or .dll> -DDEF_FILE=<qvmime64.def> -DHEADER=<qvmime.h> -DTOOL=<nm or objdump>
#         -DWINDOWS=<ON|OFF> [-DWINDRES=<windres> -DVERSION=<x.y.z>] -P check_exports.cmake
# The DLL must export exactly the names of the list (by name), carry a
# version resource naming the product; the Linux library must export those
# names plus the two last-error accessors and nothing else, with a soname.

file(STRINGS ${DEF_FILE} expected REGEX "^[ \t]+QVMIME[A-Za-z]+")
list(TRANSFORM expected STRIP)

# The list names exactly the functions that the public header declares for
# export (the last-error accessors are inline on Windows, so not listed).
file(READ ${HEADER} header_text)
string(REGEX MATCHALL "QVMIME_API[^;(]*QVMIME_CALL[ \t\n]+QVMIME[A-Za-z]+" declarations "${header_text}")
set(declared)
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE ".*[ \t\n]" "" name "${declaration}")
  list(APPEND declared ${name})
endforeach()
list(REMOVE_ITEM declared QVMIMEGetLastError QVMIMESetLastError)
list(SORT declared)
set(listed ${expected})
list(SORT listed)
if(NOT declared STREQUAL listed)
  message(FATAL_ERROR "the export list and the header differ:\n  header: ${declared}\n  list: ${listed}")
endif()

if(WINDOWS)
  execute_process(COMMAND ${TOOL} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} -p ${LIBRARY} failed")
  endif()
  string(FIND "${dump}" "[Ordinal/Name Pointer] Table" table_start)
  if(table_start LESS 0)
    message(FATAL_ERROR "${LIBRARY} has no table of exported names")
  endif()
  string(SUBSTRING "${dump}" ${table_start} -1 table)
  string(REGEX MATCHALL "\n[ \t]*\\[[ 0-9]+\\] [^\n]+" rows "${table}")
  set(actual)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\n[ \t]*\\[[ 0-9]+\\] " "" name "${row}")
    string(STRIP "${name}" name)
    list(APPEND actual ${name})
  endforeach()
  # The version resource that the DLL carries names the product and its
  # version.
  execute_process(COMMAND ${WINDRES} -i ${LIBRARY} -O rc OUTPUT_VARIABLE resources RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT resources MATCHES "VALUE \"ProductName\", \"qvmime\""
     OR NOT resources MATCHES "VALUE \"ProductVersion\", \"${VERSION}\"")
    message(FATAL_ERROR "${LIBRARY} carries no version resource naming qvmime ${VERSION}:\n${resources}")
  endif()
else()
  list(APPEND expected QVMIMEGetLastError QVMIMESetLastError)
  execute_process(COMMAND ${TOOL} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} -D ${LIBRARY} failed")
  endif()
  string(REGEX MATCHALL "[^\n]+" rows "${dump}")
  set(actual)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^.* " "" name "${row}")
    list(APPEND actual ${name})
  endforeach()
  get_filename_component(objdump_dir ${TOOL} DIRECTORY)
  find_program(OBJDUMP NAMES objdump HINTS ${objdump_dir})
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers)
  if(NOT headers MATCHES "SONAME +libqvmime64\\.so\\.[0-9]+")
    message(FATAL_ERROR "${LIBRARY} has no versioned soname")
  endif()
endif()

list(SORT expected)
list(SORT actual)
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
list(LENGTH expected expected_count)
list(LENGTH actual actual_count)
if(missing OR extra OR NOT expected_count EQUAL actual_count)
  message(FATAL_ERROR "exports differ from the list (${actual_count} exported, ${expected_count} listed)\n"
                      "  missing: ${missing}\n  not listed: ${extra}")
endif()
message(STATUS "${LIBRARY}: exactly the ${expected_count} listed exports")
