# A large input shows a progress line on standard error when that is a
# terminal, and none when it is not. The terminal is made by script(1), so
# this runs where that exists (the native build).
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

find_program(script_program script)
if(NOT script_program OR qv_emulator)
  message(STATUS "no terminal to test with: skipped")
  return()
endif()

# base64 makes a 13 MB file a message of about 17.7 MB, over the 16 MiB mark.
qv_make_file("${WORK}/large.bin" 13000000 3)
qv_run(pack ARGS pack -o large.eml large.bin)
qv_expect_rc(pack 0 "pack of a large file")

execute_process(COMMAND "${script_program}" -qec "\"${TOOL}\" tree large.eml >/dev/null" /dev/null
                WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE terminal RESULT_VARIABLE rc)
qv_expect_number(${rc} EQUAL 0 "tree on a terminal")
qv_expect_match("${terminal}" "\rqvmime: reading large\\.eml: +[0-9]+% \\([0-9]+ of 1[6-8] MiB\\)" "a progress line on the terminal")

qv_run(plain ARGS tree large.eml)
qv_expect_equal("${plain_ERR}" "" "no progress line when standard error is not a terminal")
