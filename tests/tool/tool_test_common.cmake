# Shared by the scripts that run the real qvmime binary. Set by the caller:
# TOOL (the binary), HELPER (tool_test_helper), EMULATOR (the cross build's
# emulator, "|" between its words, or empty), DATA (tests/tool/data),
# SAMPLE (examples/sample.eml), WORK (a scratch folder of this test).

string(REPLACE "|" ";" qv_emulator "${EMULATOR}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# qv_run(PREFIX ARGS a b c [INPUT file] [DIR folder]): runs the tool; sets
# PREFIX_OUT, PREFIX_ERR and PREFIX_RC in the caller.
function(qv_run prefix)
  cmake_parse_arguments(R "" "INPUT;DIR" "ARGS" ${ARGN})
  set(extra)
  if(R_INPUT)
    list(APPEND extra INPUT_FILE "${R_INPUT}")
  endif()
  if(NOT R_DIR)
    set(R_DIR "${WORK}")
  endif()
  execute_process(COMMAND ${qv_emulator} "${TOOL}" ${R_ARGS} ${extra}
                  WORKING_DIRECTORY "${R_DIR}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  set(${prefix}_OUT "${out}" PARENT_SCOPE)
  set(${prefix}_ERR "${err}" PARENT_SCOPE)
  set(${prefix}_RC "${rc}" PARENT_SCOPE)
endfunction()

# qv_run_fed(PREFIX FILE ARGS ...): the tool reading FILE from standard input
# as the helper trickles it through a pipe in small pieces.
function(qv_run_fed prefix file)
  cmake_parse_arguments(R "" "DIR" "ARGS" ${ARGN})
  if(NOT R_DIR)
    set(R_DIR "${WORK}")
  endif()
  execute_process(COMMAND ${qv_emulator} "${HELPER}" feed "${file}"
                  COMMAND ${qv_emulator} "${TOOL}" ${R_ARGS}
                  WORKING_DIRECTORY "${R_DIR}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULTS_VARIABLE rcs)
  list(GET rcs 1 rc)
  set(${prefix}_OUT "${out}" PARENT_SCOPE)
  set(${prefix}_ERR "${err}" PARENT_SCOPE)
  set(${prefix}_RC "${rc}" PARENT_SCOPE)
endfunction()

# Makes a file of pseudo-random bytes. The helper writes an ASCII name (a
# Windows helper sees its arguments in the ANSI code page) that is then
# renamed.
function(qv_make_file path size seed)
  set(made "${WORK}/made-by-helper.tmp")
  execute_process(COMMAND ${qv_emulator} "${HELPER}" make "${made}" ${size} ${seed} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot make ${path}")
  endif()
  file(RENAME "${made}" "${path}")
endfunction()

function(qv_expect_exists path what)
  if(NOT EXISTS "${path}")
    message(SEND_ERROR "FAILED: ${what}: '${path}' does not exist")
  endif()
endfunction()

function(qv_expect_missing path what)
  if(EXISTS "${path}")
    message(SEND_ERROR "FAILED: ${what}: '${path}' exists")
  endif()
endfunction()

function(qv_expect_number actual relation expected what)
  if(NOT actual ${relation} expected)
    message(SEND_ERROR "FAILED: ${what}: ${actual} is not ${relation} ${expected}")
  endif()
endfunction()

function(qv_expect_rc prefix expected what)
  if(NOT "${${prefix}_RC}" STREQUAL "${expected}")
    message(SEND_ERROR "FAILED: ${what}: exit code ${${prefix}_RC}, expected ${expected}\n"
                       "stdout:\n${${prefix}_OUT}\nstderr:\n${${prefix}_ERR}")
  endif()
endfunction()

function(qv_expect_match text regex what)
  if(NOT "${text}" MATCHES "${regex}")
    message(SEND_ERROR "FAILED: ${what}: no match for '${regex}' in:\n${text}")
  endif()
endfunction()

function(qv_expect_no_match text regex what)
  if("${text}" MATCHES "${regex}")
    message(SEND_ERROR "FAILED: ${what}: unexpected match for '${regex}' in:\n${text}")
  endif()
endfunction()

function(qv_expect_equal actual expected what)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(SEND_ERROR "FAILED: ${what}:\n--- got:\n${actual}\n--- expected:\n${expected}")
  endif()
endfunction()

function(qv_expect_same_file a b what)
  if(NOT EXISTS "${a}" OR NOT EXISTS "${b}")
    message(SEND_ERROR "FAILED: ${what}: missing '${a}' or '${b}'")
    return()
  endif()
  file(SHA256 "${a}" ha)
  file(SHA256 "${b}" hb)
  if(NOT ha STREQUAL hb)
    message(SEND_ERROR "FAILED: ${what}: '${a}' and '${b}' differ")
  endif()
endfunction()

# The entries below folder, relative to it, sorted.
function(qv_list_tree folder outvar)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${folder}" "${folder}/*")
  list(SORT entries)
  set(${outvar} "${entries}" PARENT_SCOPE)
endfunction()

# qv_expect_errors(RC PREFIX ARGS... WORDS ...): runs the tool once for each
# pair of arguments (with "," between them) and the words its error must
# say after PREFIX; each must exit with RC.
function(qv_expect_errors expected_rc prefix)
  set(cases ${ARGN})
  while(cases)
    list(POP_FRONT cases arguments words)
    string(REPLACE "," ";" arguments "${arguments}")
    qv_run(r ARGS ${arguments})
    qv_expect_rc(r ${expected_rc} "${arguments}")
    qv_expect_match("${r_ERR}" "^${prefix}${words}" "${arguments} says what is wrong")
  endwhile()
endfunction()
