# Bad input is exit 2 with a message that names the file: a message that
# ends early (yet what could be decoded is shown or written, and nothing
# lands outside the folder), one the library refuses, a folder that cannot
# be made.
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

# A message without header fields (it starts with the empty line) is fine.
file(WRITE "${WORK}/no_fields.eml" "\nbody\n")
qv_run(r ARGS tree no_fields.eml)
qv_expect_rc(r 0 "tree of a message without header fields")
file(REMOVE "${WORK}/no_fields.eml")

foreach(input inside_header empty)
  qv_run(r ARGS tree ${input}.eml)
  qv_expect_rc(r 2 "tree of ${input}.eml")
  qv_expect_match("${r_ERR}" "^qvmime: '${input}\\.eml': " "the error names ${input}.eml")
endforeach()

# The library's code in words and number.
qv_run(r ARGS tree "${DATA}/no_boundary.eml")
qv_expect_rc(r 2 "tree of a multipart message without boundary")
qv_expect_match("${r_ERR}" "^qvmime: cannot decode '[^']*no_boundary\\.eml': multipart content type without boundary \\(0xC0EA0045\\)\n$"
                "the library's refusal is reported with its code")

# A target folder that is a file.
file(WRITE "${WORK}/a_file" "")
qv_run(r ARGS unpack "${SAMPLE}" -o a_file)
qv_expect_rc(r 2 "unpack into a file")
qv_expect_match("${r_ERR}" "cannot create folder 'a_file': " "the folder is named")
