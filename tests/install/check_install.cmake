# Installs the build into a fresh prefix, checks the installed files
# (check_installed_files.cmake), then builds the client program
# against the installed copy twice, through pkg-config and through the CMake
# package, and runs both.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DC_COMPILER=...
#         -DGENERATOR=... -DVERSION=... -DWINDOWS=... -DLIBDIR=... [-DCONFIG=...] [-DSTRIPPED=ON]
#         [-DTOOLCHAIN_FILE=... -DRUNNER=wine -DEXE_SUFFIX=.exe]
#         -P check_install.cmake

function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run_checked(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(PREFIX ${prefix})
include(${CMAKE_CURRENT_LIST_DIR}/check_installed_files.cmake)
file(GLOB_RECURSE pc_files ${prefix}/*/qvmime.pc)
file(GLOB_RECURSE config_files ${prefix}/*/qvmimeConfig.cmake)
if(NOT pc_files OR NOT config_files)
  message(FATAL_ERROR "pkg-config file or CMake package missing under ${prefix}")
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
get_filename_component(lib_dir ${pc_dir} DIRECTORY)

# Through pkg-config, with nothing but the installed copy on its path.
set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
set(ENV{PKG_CONFIG_PATH} "")
run_checked(pkg-config --cflags --libs qvmime)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
set(pc_program ${WORK_DIR}/consumer_pkgconfig)
if(RUNNER)
  # Next to the installed DLLs, where Windows looks for them.
  set(pc_program ${prefix}/bin/consumer_pkgconfig${EXE_SUFFIX})
  run_checked(${C_COMPILER} -std=c89 -Wall -Wextra -pedantic -Werror ${SOURCE_DIR}/consumer.c ${flags}
              -o ${pc_program})
else()
  # No LD_LIBRARY_PATH and no rpath of its own: the pkg-config file of an
  # installation outside /usr records the library folder.
  run_checked(${C_COMPILER} -std=c89 -Wall -Wextra -pedantic -Werror ${SOURCE_DIR}/consumer.c ${flags}
              -o ${pc_program})
endif()
run_checked(${RUNNER} ${pc_program})
message(STATUS "pkg-config: ${last_output}")
# The companion library through its own pkg-config file, which brings
# qvmime's.
run_checked(pkg-config --cflags --libs qvmime-util)
string(STRIP "${last_output}" util_flags)
separate_arguments(util_flags UNIX_COMMAND "${util_flags}")
set(util_program ${WORK_DIR}/util_consumer_pkgconfig)
if(RUNNER)
  set(util_program ${prefix}/bin/consumer_util_pkgconfig${EXE_SUFFIX})
endif()
run_checked(${C_COMPILER} -std=c89 -Wall -Wextra -pedantic -Werror ${SOURCE_DIR}/util_consumer.c ${util_flags}
            -o ${util_program})
run_checked(${RUNNER} ${util_program})
message(STATUS "pkg-config qvmime-util: ${last_output}")

# Through the CMake package.
set(toolchain_args)
if(TOOLCHAIN_FILE)
  set(toolchain_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
# The package folder is named directly: a cross toolchain confines the
# package search to its own root.
list(GET config_files 0 config_file)
get_filename_component(config_dir ${config_file} DIRECTORY)
run_checked(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/consumer_build -G ${GENERATOR}
            -DCMAKE_PREFIX_PATH=${prefix} -Dqvmime_DIR=${config_dir} -DCMAKE_C_COMPILER=${C_COMPILER} ${toolchain_args}
            -DCMAKE_BUILD_RPATH=${lib_dir} -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${prefix}/bin)
run_checked(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer_build)
run_checked(${RUNNER} ${prefix}/bin/consumer${EXE_SUFFIX})
message(STATUS "CMake package: ${last_output}")
run_checked(${RUNNER} ${prefix}/bin/consumer_util${EXE_SUFFIX})
message(STATUS "CMake package qvmime::util: ${last_output}")
