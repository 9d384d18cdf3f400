# qvmime_check_version_resource(FILE VERSION WINDRES): fails unless the DLL or
# program carries a version resource of its own naming the product, the
# version and the file's name. Also a script:
#   cmake -DFILES="a.dll|b.exe" -DVERSION=x.y.z -DWINDRES=... -P check_version_resource.cmake
function(qvmime_check_version_resource file version windres)
  get_filename_component(file_name ${file} NAME)
  execute_process(COMMAND ${windres} -i ${file} -O rc OUTPUT_VARIABLE resources RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT resources MATCHES "VALUE \"ProductName\", \"qvmime\""
     OR NOT resources MATCHES "VALUE \"FileVersion\", \"${version}\""
     OR NOT resources MATCHES "VALUE \"OriginalFilename\", \"${file_name}\"")
    message(FATAL_ERROR "${file} carries no version resource of its own for qvmime ${version}:\n${resources}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  string(REPLACE "|" ";" files "${FILES}")
  foreach(file IN LISTS files)
    qvmime_check_version_resource(${file} ${VERSION} ${WINDRES})
  endforeach()
  message(STATUS "version resources: ${files}")
endif()
