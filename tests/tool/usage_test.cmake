# Help, version, wrong usage (exit 1) and unreadable input (exit 2).
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

qv_run(r ARGS --help)
qv_expect_rc(r 0 "--help")
qv_expect_match("${r_OUT}" "Usage: qvmime COMMAND" "--help shows the usage")
foreach(command tree unpack pack headers words)
  qv_run(r ARGS ${command} --help)
  qv_expect_rc(r 0 "${command} --help")
  qv_expect_match("${r_OUT}" "Usage: qvmime ${command}" "${command} --help shows its usage")
endforeach()

qv_run(r ARGS --version)
qv_expect_rc(r 0 "--version")
qv_expect_match("${r_OUT}" "^qvmime [0-9]+\\.[0-9]+\\.[0-9]+\n$" "--version prints the version")

# Each of these is wrong usage: exit 1 and a message on standard error.
set(wrong_usages
    ""
    "frobnicate"
    "tree"
    "tree|a.eml|b.eml"
    "tree|--bogus|a.eml"
    "unpack|a.eml|-o"
    "pack|a.txt"
    "pack|-o|out.eml"
    "pack|-o|out.eml|-"
    "headers|a.eml|--part"
    "words"
    "words|spell|x"
    "words|encode|--b|--q|x")
foreach(usage IN LISTS wrong_usages)
  string(REPLACE "|" ";" arguments "${usage}")
  qv_run(r ARGS ${arguments})
  qv_expect_rc(r 1 "wrong usage '${usage}'")
  qv_expect_match("${r_ERR}" "qvmime" "wrong usage '${usage}' explains itself")
endforeach()

# A missing input names the file and the code in words and number.
foreach(command tree unpack headers)
  qv_run(r ARGS ${command} missing.eml)
  qv_expect_rc(r 2 "${command} of a missing file")
  qv_expect_equal("${r_ERR}" "qvmime: cannot read 'missing.eml': file not found (2)\n"
                  "${command} of a missing file reports it")
endforeach()
qv_run(r ARGS pack -o out.eml missing.txt)
qv_expect_rc(r 2 "pack of a missing file")
qv_expect_match("${r_ERR}" "cannot read 'missing.txt': file not found \\(2\\)" "pack names the missing file")
qv_expect_missing("${WORK}/out.eml" "pack of a missing file writes no message")

# pack never writes its message over one of its inputs.
file(WRITE "${WORK}/keep.txt" "keep me\n")
qv_run(r ARGS pack -o keep.txt keep.txt)
qv_expect_rc(r 1 "pack onto its own input")
file(READ "${WORK}/keep.txt" kept)
qv_expect_equal("${kept}" "keep me\n" "the input is left as it was")
