# A large input shows a progress line on standard error when that is a
# terminal, and none when it is not; the line is cleared before each path
# unpack prints on the same terminal, and at the end. pack shows one too. The terminal is made by script(1), so
# this runs where that exists (the native build).
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

find_program(script_program script)
if(NOT script_program OR qv_emulator)
  message(STATUS "no terminal to test with: skipped")
  return()
endif()

# base64 makes a 13 MB file a message of about 17.7 MB, over the 16 MiB
# mark; three of them make a message of 53 MB with paths between.
qv_make_file("${WORK}/large.bin" 13000000 3)
qv_make_file("${WORK}/second.bin" 13000000 4)
qv_make_file("${WORK}/third.bin" 13000000 5)
qv_run(pack ARGS pack -o large.eml large.bin)
qv_expect_rc(pack 0 "pack of a large file")
execute_process(COMMAND "${script_program}" -qec "\"${TOOL}\" pack -o three.eml large.bin second.bin third.bin" /dev/null
                WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE terminal RESULT_VARIABLE rc)
qv_expect_number(${rc} EQUAL 0 "pack on a terminal")
qv_expect_match("${terminal}" "\rqvmime: writing three\\.eml: +[0-9]+% \\([0-9]+ of 37 MiB\\)" "pack shows a progress line")

execute_process(COMMAND "${script_program}" -qec "\"${TOOL}\" unpack three.eml -o out" /dev/null
                WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE terminal RESULT_VARIABLE rc)
qv_expect_number(${rc} EQUAL 0 "unpack on a terminal")
qv_expect_match("${terminal}" "\rqvmime: reading three\\.eml: " "unpack shows a progress line")
# What the terminal shows of each line is what follows its last CR: a path
# alone, never a path after progress text; and the last line is clean.
string(REPLACE "\r\n" "\n" shown "${terminal}")
string(REPLACE "\n" ";" lines "${shown}")
set(paths)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.*\r" "" visible "${line}")
  string(STRIP "${visible}" visible)
  if(line MATCHES "out/")
    qv_expect_match("${visible}" "^out/[a-z]+\\.bin$" "a path alone on its line")
    list(APPEND paths "${visible}")
  endif()
endforeach()
qv_expect_equal("${paths}" "out/large.bin;out/second.bin;out/third.bin" "every path is shown")
qv_expect_equal("${visible}" "" "the progress line is cleared at the end")

execute_process(COMMAND "${script_program}" -qec "\"${TOOL}\" tree large.eml >/dev/null" /dev/null
                WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE terminal RESULT_VARIABLE rc)
qv_expect_number(${rc} EQUAL 0 "tree on a terminal")
qv_expect_match("${terminal}" "\rqvmime: reading large\\.eml: +[0-9]+% \\([0-9]+ of 1[6-8] MiB\\)" "a progress line on the terminal")

qv_run(plain ARGS tree large.eml)
qv_expect_equal("${plain_ERR}" "" "no progress line when standard error is not a terminal")
