# Keeps the library's rooms in their order. Run with cmake -P and
# -DSOURCE_DIR=<tree>. Fails when
#  - a file of src/ includes a header of a higher room: data and includes
#    flow one way, exports (api) -> entity (the entity, its parser and its
#    writer) and policy (content types, the header check) -> headers,
#    codecs, words -> sinks, tempfiles -> base, log -> platform (the code
#    table, base/result_codes.h, serves every room, the platform included);
#  - a file outside src/platform (or outside the tool's own platform
#    folder, tools/qvmime/platform) includes an operating-system header;
#  - a file outside src/api includes the public header;
#  - a file above the platform layer other than the exports reads or sets
#    the thread's last-error value, or a platform service sets it (codes
#    are returned, not left there);
#  - the public header names a code that src/api/result_codes_check.cpp
#    does not hold against the code table of src/base;
#  - a header of common/ (shared by every library of the project, the
#    platform layers included) includes anything but the standard library.
cmake_minimum_required(VERSION 3.20)

set(level_platform 0)
set(level_base 1)
set(level_log 1)
set(level_sinks 2)
set(level_tempfiles 2)
set(level_codecs 3)
set(level_headers 3)
set(level_words 3)
set(level_entity 4)
set(level_policy 4)
set(level_api 5)

set(os_headers "windows\\.h|win[a-z0-9]*\\.h|objbase\\.h|mlang\\.h|shlwapi\\.h|shlobj\\.h|io\\.h|direct\\.h|unistd\\.h|fcntl\\.h|sys/[a-z_/]+\\.h|dirent\\.h|pthread\\.h|dlfcn\\.h|iconv\\.h|langinfo\\.h|termios\\.h|poll\\.h|signal\\.h|pwd\\.h")

set(problems "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp
     ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp)
foreach(source IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  string(REGEX MATCH "^src/([a-z]+)/" in_src "${source}")
  set(room "${CMAKE_MATCH_1}")
  set(platform_file FALSE)
  if(source MATCHES "^src/platform/" OR source MATCHES "^tools/[^/]+/platform/")
    set(platform_file TRUE)
  endif()
  if(in_src AND NOT room STREQUAL "api" AND NOT room STREQUAL "platform")
    file(STRINGS ${SOURCE_DIR}/${source} last_error REGEX "(Get|Set)LastErrorValue")
    if(last_error)
      string(APPEND problems "  ${source}: the thread's last-error value outside the exports\n")
    endif()
  endif()
  # The platform services return their codes: only the last-error
  # accessors themselves and the win32 keeper, which puts back what a system
  # call changed, set the value.
  if(room STREQUAL "platform" AND NOT source MATCHES "/(platform\\.h|system_(posix|win32)\\.cpp|last_error_keeper\\.h)$")
    file(STRINGS ${SOURCE_DIR}/${source} sets REGEX "SetLastError(Value)?[ \t]*\\(")
    if(sets)
      string(APPEND problems "  ${source}: a platform service sets the thread's last-error value\n")
    endif()
  endif()
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
    if(NOT platform_file AND header MATCHES "^(${os_headers})$")
      string(APPEND problems "  ${source}: operating-system header <${header}>\n")
    endif()
    if(in_src AND header MATCHES "^([a-z]+)/")
      set(target "${CMAKE_MATCH_1}")
      if(target STREQUAL "qvmime" AND NOT room STREQUAL "api")
        string(APPEND problems "  ${source}: the public header outside src/api\n")
      elseif(header STREQUAL "base/result_codes.h")
        # The code table: constants alone, which every room reports from,
        # the platform layer included (checked below to include nothing of
        # the library).
      elseif(DEFINED level_${target} AND DEFINED level_${room})
        if(level_${target} GREATER level_${room})
          string(APPEND problems "  ${source}: includes ${header} of a higher room\n")
        endif()
      endif()
    endif()
  endforeach()
endforeach()

file(STRINGS ${SOURCE_DIR}/src/base/result_codes.h includes REGEX "^[ \t]*#[ \t]*include")
foreach(line IN LISTS includes)
  if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*<[a-z_]+>")
    string(APPEND problems "  src/base/result_codes.h: the code table includes more than the standard library\n")
  endif()
endforeach()

file(GLOB_RECURSE common_headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/common/*.h)
foreach(header IN LISTS common_headers)
  file(STRINGS ${SOURCE_DIR}/${header} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*<[a-z_]+>" OR line MATCHES "<(${os_headers})>")
      string(APPEND problems "  ${header}: includes more than the standard library: ${line}\n")
    endif()
  endforeach()
endforeach()
list(APPEND sources ${common_headers})

file(STRINGS ${SOURCE_DIR}/include/qvmime/qvmime.h defines REGEX "^#define (MIMELIB_[ES]_|QVMIME_ERROR_)[A-Z_]+ ")
file(READ ${SOURCE_DIR}/src/api/result_codes_check.cpp checked)
foreach(define IN LISTS defines)
  string(REGEX REPLACE "^#define ([A-Z_]+) .*" "\\1" name "${define}")
  string(FIND "${checked}" "== ${name})" at)
  if(at EQUAL -1)
    string(APPEND problems "  include/qvmime/qvmime.h: ${name} is not in the code table of src/base\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "The rooms are out of order:\n${problems}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files in order")
