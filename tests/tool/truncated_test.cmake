# A message that ends early is bad input (exit 2), yet what could be decoded
# is shown or written, and nothing lands outside the folder.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

# The sample cut 200 bytes into its last part, and cut inside its header block.
file(COPY "${DATA}/truncated_in_last_part.eml" "${DATA}/truncated_in_header.eml" DESTINATION "${WORK}")
file(RENAME "${WORK}/truncated_in_last_part.eml" "${WORK}/inside_last_part.eml")
file(RENAME "${WORK}/truncated_in_header.eml" "${WORK}/inside_header.eml")
file(WRITE "${WORK}/empty.eml" "")

qv_run(tree ARGS tree inside_last_part.eml)
qv_expect_rc(tree 2 "tree of a message cut inside its last part")
qv_expect_match("${tree_OUT}" "\n  1\\.2 +application/pdf +base64" "the tree shows the parts that came")
qv_expect_match("${tree_ERR}" "'inside_last_part\\.eml': .*truncated" "the cut is reported with the file name")

qv_run(unpack ARGS unpack inside_last_part.eml -o out)
qv_expect_rc(unpack 2 "unpack of a cut message")
qv_expect_exists("${WORK}/out/logo.png" "parts before the cut are written")
qv_list_tree("${WORK}" everything)
list(FILTER everything EXCLUDE REGEX "^out/")
qv_expect_equal("${everything}" "empty.eml;inside_header.eml;inside_last_part.eml;out"
                "nothing is written outside the folder")

foreach(input inside_header empty)
  qv_run(r ARGS tree ${input}.eml)
  qv_expect_rc(r 2 "tree of ${input}.eml")
  qv_expect_match("${r_ERR}" "^qvmime: '${input}\\.eml': " "the error names ${input}.eml")
endforeach()
