# Checks an installation: exactly the expected files (the libraries, the
# tool, the headers, the export list, the pkg-config file and the CMake
# package), on Windows a version resource in every DLL and program, and with
# STRIPPED=ON no symbols and no debug sections in the binaries.
#   cmake -DPREFIX=... -DWINDOWS=ON|OFF -DVERSION=x.y.z [-DLIBDIR=lib] [-DSTRIPPED=ON]
#         [-DCONFIG=release] -P check_installed_files.cmake
# Also included by check_install.cmake with the same variables set.

if(NOT LIBDIR)
  set(LIBDIR lib)
endif()
if(NOT CONFIG)
  set(CONFIG noconfig)
endif()
string(TOLOWER "${CONFIG}" config_lower)
string(REGEX MATCH "^[0-9]+" major "${VERSION}")

set(package ${LIBDIR}/cmake/qvmime)
set(expected include/qvmime/qvmime.h include/qvmime/qvmime_util.h ${LIBDIR}/pkgconfig/qvmime.pc
    ${LIBDIR}/pkgconfig/qvmime-util.pc
    ${package}/qvmimeConfig.cmake ${package}/qvmimeConfigVersion.cmake ${package}/qvmimeTargets.cmake
    ${package}/qvmimeTargets-${config_lower}.cmake)
if(WINDOWS)
  set(binaries bin/qvmime64.dll bin/qvlog64.dll bin/qvmimeutil64.dll bin/qvmime.exe)
  list(APPEND expected ${binaries} ${LIBDIR}/qvmime64.lib ${LIBDIR}/qvlog64.lib ${LIBDIR}/qvmimeutil64.lib
       ${LIBDIR}/qvmime64.def ${LIBDIR}/qvmimeutil64.def)
else()
  set(binaries ${LIBDIR}/libqvmime64.so.${VERSION} ${LIBDIR}/libqvlog64.so.${VERSION}
      ${LIBDIR}/libqvmimeutil64.so.${VERSION} bin/qvmime)
  list(APPEND expected ${binaries} share/qvmime/qvmime64.def share/qvmime/qvmimeutil64.def)
  foreach(library qvmime64 qvlog64 qvmimeutil64)
    list(APPEND expected ${LIBDIR}/lib${library}.so ${LIBDIR}/lib${library}.so.${major})
  endforeach()
endif()

if(config_lower STREQUAL "relwithdebinfo")
  foreach(binary IN LISTS binaries)
    list(APPEND expected ${binary}.debug)
  endforeach()
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
# Programs a test built into the prefix are not part of the installation.
list(FILTER installed EXCLUDE REGEX "^bin/consumer")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  set(extra ${installed})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "installed files differ under ${PREFIX}\n  missing: ${missing}\n  not expected: ${extra}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/check_version_resource.cmake)
if(WINDOWS)
  find_program(QVMIME_CHECK_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
  find_program(QVMIME_CHECK_WINDRES NAMES x86_64-w64-mingw32-windres windres REQUIRED)
else()
  find_program(QVMIME_CHECK_OBJDUMP NAMES objdump REQUIRED)
endif()
foreach(binary IN LISTS binaries)
  if(WINDOWS)
    qvmime_check_version_resource(${PREFIX}/${binary} ${VERSION} ${QVMIME_CHECK_WINDRES})
  endif()
  if(STRIPPED)
    execute_process(COMMAND ${QVMIME_CHECK_OBJDUMP} -h -t ${PREFIX}/${binary} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR dump MATCHES "\\.debug_" OR NOT dump MATCHES "SYMBOL TABLE:[\r\n]+no symbols")
      string(SUBSTRING "${dump}" 0 3000 dump)
      message(FATAL_ERROR "${binary} is not stripped:\n${dump}")
    endif()
  endif()
endforeach()
list(LENGTH expected count)
if(STRIPPED)
  message(STATUS "${PREFIX}: the ${count} expected files, binaries stripped")
else()
  message(STATUS "${PREFIX}: the ${count} expected files")
endif()
