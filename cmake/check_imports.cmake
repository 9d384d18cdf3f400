# Checks that a Windows DLL or program needs nothing but system DLLs and the
# project's own: the compiler's runtime (libgcc, libstdc++, winpthread) must
# be linked in.
#   cmake -DBINARIES=<a.dll|b.exe|...> -DOBJDUMP=<objdump> -P check_imports.cmake
cmake_minimum_required(VERSION 3.20)
set(allowed KERNEL32.dll msvcrt.dll ADVAPI32.dll ole32.dll OLEAUT32.dll USER32.dll SHELL32.dll qvlog64.dll
            qvmime64.dll)
string(TOLOWER "${allowed}" allowed)
string(REPLACE "|" ";" binaries "${BINARIES}")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read ${binary}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" name "${import}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" lower)
    if(NOT lower IN_LIST allowed)
      message(FATAL_ERROR "${binary} needs ${name}, which is not a system DLL of ours")
    endif()
    message(STATUS "${binary}: ${name}")
  endforeach()
endforeach()
