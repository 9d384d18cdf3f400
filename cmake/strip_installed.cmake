# qvmime_strip_installed(TARGET...): after the targets' install rules, an
# installation of an optimised build (Release, MinSizeRel, RelWithDebInfo)
# strips the installed binaries of their symbols and debug sections. A
# RelWithDebInfo installation first keeps them in FILE.debug next to the
# binary, which the binary names (.gnu_debuglink) so that gdb finds it; a
# Release build has no debug information of its own worth keeping (what
# sections it carries come from the statically linked runtime).
# Call it in the directory that holds the targets' install rules, after them.
function(qvmime_strip_installed)
  if(NOT CMAKE_STRIP OR NOT CMAKE_OBJCOPY)
    message(WARNING "no strip or objcopy: installed binaries keep their symbols")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" OR (WIN32 AND type STREQUAL "SHARED_LIBRARY"))
      set(destination ${CMAKE_INSTALL_BINDIR})
    else()
      set(destination ${CMAKE_INSTALL_LIBDIR})
    endif()
    install(CODE "
      if(CMAKE_INSTALL_CONFIG_NAME MATCHES \"^(Release|MinSizeRel|RelWithDebInfo)$\")
        set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")
        if(CMAKE_INSTALL_CONFIG_NAME STREQUAL \"RelWithDebInfo\")
          execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"\${installed}\" \"\${installed}.debug\"
                          COMMAND_ERROR_IS_FATAL ANY)
          list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${installed}.debug\")
        endif()
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all \"\${installed}\" COMMAND_ERROR_IS_FATAL ANY)
        if(CMAKE_INSTALL_CONFIG_NAME STREQUAL \"RelWithDebInfo\")
          get_filename_component(debug_folder \"\${installed}\" DIRECTORY)
          execute_process(COMMAND \"${CMAKE_OBJCOPY}\" \"--add-gnu-debuglink=\${installed}.debug\" \"\${installed}\"
                          WORKING_DIRECTORY \"\${debug_folder}\" COMMAND_ERROR_IS_FATAL ANY)
        endif()
        message(STATUS \"Stripped: \${installed}\")
      endif()")
  endforeach()
endfunction()
