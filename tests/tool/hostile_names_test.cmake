# Names from a message are outside input: whatever they say, unpack writes
# only new files inside its folder.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

# The tool runs two levels below the test's folder, so a climb out of the
# target folder would land in the test's folder, where it is seen.
set(cwd "${WORK}/a/b")
file(MAKE_DIRECTORY "${cwd}/out")
file(WRITE "${cwd}/out/keep.txt" "original\n")
file(WRITE "${WORK}/outside.txt" "outside\n")
file(CREATE_LINK "../../../outside.txt" "${cwd}/out/link.txt" RESULT link_result SYMBOLIC)

qv_run(r ARGS unpack "${DATA}/hostile_names.eml" -o out DIR "${cwd}")
qv_expect_rc(r 0 "unpack of hostile names")

string(REPEAT "L" 196 long_stem)
# A device name cut to fit keeps its prefix within the 200 bytes.
string(REPEAT "x" 195 long_device_tail)
# name in the message -> name written
set(cases
    "../../etc/passwd"                "passwd"
    "/abs/path"                       "path"
    "C:\\x"                           "x"
    "CON"                             "_CON"
    "nul.txt"                         "_nul.txt"
    "COM1"                            "_COM1"
    "a%01b%1Bc%0Dd.txt"               "a_b_c_d.txt"
    "same.txt"                        "same.txt"
    "same.txt (twice)"                "same (2).txt"
    ".."                              "part-1.10.txt"
    "."                               "part-1.11.txt"
    "\\\\server\\share\\unc.txt"      "unc.txt"
    "%2E%2E%2F%2E%2E%2Fescape.txt"    "escape.txt"
    "keep.txt (exists)"               "keep (2).txt"
    "trail.txt. . "                   "trail.txt"
    "C:drive.txt"                     "C_drive.txt"
    "=?utf-8?Q?=2E=2E/=2E=2E/ew.txt?=" "ew.txt"
    "300 L and .txt"                  "${long_stem}.txt"
    "link.txt (a link exists)"        "link (2).txt"
    "utf-8 name with bytes FF FE"     "bad__name.txt"
    "CON. and 250 x"                  "_CON.${long_device_tail}")
set(expected "keep.txt" "link.txt")
set(number 0)
while(cases)
  list(POP_FRONT cases given name)
  math(EXPR number "${number} + 1")
  list(APPEND expected "${name}")
  set(path "${cwd}/out/${name}")
  if(EXISTS "${path}")
    file(READ "${path}" content HEX)
    string(HEX "part ${number}\r\n" expected_content)
    qv_expect_equal("${content}" "${expected_content}" "part named '${given}' lands in '${name}'")
  else()
    message(SEND_ERROR "FAILED: part named '${given}' did not land in '${name}'")
  endif()
endwhile()
list(SORT expected)
qv_list_tree("${cwd}/out" written)
qv_expect_equal("${written}" "${expected}" "the files of the folder")

# Nothing anywhere else: the test's folder holds only what it made itself.
qv_list_tree("${WORK}" everything)
list(FILTER everything EXCLUDE REGEX "^a/b/out/")
qv_expect_equal("${everything}" "a;a/b;a/b/out;outside.txt" "nothing written outside the folder")
file(READ "${WORK}/outside.txt" outside)
qv_expect_equal("${outside}" "outside\n" "a link in the folder is not written through")
file(READ "${cwd}/out/keep.txt" kept)
qv_expect_equal("${kept}" "original\n" "an existing file is not overwritten")
qv_expect_missing("/abs/path" "no absolute path is written")

# The tree shows the names with their control characters made visible.
qv_run(tree ARGS tree "${DATA}/hostile_names.eml" DIR "${cwd}")
qv_expect_match("${tree_OUT}" "a\\\\x01b\\\\x1Bc\\\\x0Dd\\.txt\n" "control characters are escaped in the tree")
string(ASCII 27 escape)
string(FIND "${tree_OUT}" "${escape}" raw_escape)
qv_expect_number(${raw_escape} EQUAL -1 "no raw escape character reaches the terminal")

# From standard input without -o the folder is named after the Subject,
# which is outside input as well.
file(MAKE_DIRECTORY "${WORK}/stdin/here")
qv_run(r ARGS unpack - INPUT "${DATA}/hostile_subject.eml" DIR "${WORK}/stdin/here")
qv_expect_rc(r 0 "unpack of standard input with a hostile Subject")
qv_list_tree("${WORK}/stdin" made)
qv_expect_equal("${made}" "here;here/evil;here/evil/x.txt" "the folder and file stay below the current folder")

# A link planted as the output folder is refused: nothing is written where
# it points. (Wine shows a Unix link to a folder as a plain folder, so the
# Windows build is checked on Linux only.)
file(MAKE_DIRECTORY "${WORK}/elsewhere")
file(CREATE_LINK "${WORK}/elsewhere" "${cwd}/linked" RESULT folder_link_result SYMBOLIC)
if(folder_link_result EQUAL 0 AND NOT EMULATOR)
  qv_run(r ARGS unpack "${SAMPLE}" -o linked DIR "${cwd}")
  if(r_RC EQUAL 0)
    message(SEND_ERROR "FAILED: unpack into a folder that is a link succeeded")
  endif()
  qv_list_tree("${WORK}/elsewhere" behind_link)
  qv_expect_equal("${behind_link}" "" "nothing written through the linked folder")
endif()

# The output folder swapped for a link while a slow input is read: the files
# still go into the folder that was opened, none through the link.
if(NOT EMULATOR)
  file(MAKE_DIRECTORY "${WORK}/swap_target")
  execute_process(COMMAND "${HELPER}" feed-swap "${SAMPLE}" "${WORK}/swapped" "${WORK}/swap_target"
                  COMMAND "${TOOL}" unpack - -o swapped
                  WORKING_DIRECTORY "${WORK}" RESULTS_VARIABLE swap_rcs OUTPUT_QUIET ERROR_QUIET)
  qv_expect_equal("${swap_rcs}" "0;0" "feeding with a swap, and the unpack")
  qv_list_tree("${WORK}/swap_target" through_link)
  qv_expect_equal("${through_link}" "" "nothing written through the swapped-in link")
  qv_list_tree("${WORK}/swapped.moved" kept)
  qv_expect_match("${kept}" "logo.png" "the files stay in the folder that was opened")
endif()
