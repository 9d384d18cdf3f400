# Bad input is exit 2 with a message that names the file: a message that
# ends inside its header block, one the library refuses, a folder that
# cannot be made. A message that ends before its closing boundary is shown
# and written whole as far as it came, with a warning that names the part
# and the file that may be cut, and exit 0.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

# The sample cut 200 bytes into its last part, and cut inside its header block.
file(COPY "${DATA}/truncated_in_last_part.eml" "${DATA}/truncated_in_header.eml" DESTINATION "${WORK}")
file(RENAME "${WORK}/truncated_in_last_part.eml" "${WORK}/inside_last_part.eml")
file(RENAME "${WORK}/truncated_in_header.eml" "${WORK}/inside_header.eml")
file(WRITE "${WORK}/empty.eml" "")

qv_run(tree ARGS tree inside_last_part.eml)
qv_expect_rc(tree 0 "tree of a message cut inside its last part")
qv_expect_match("${tree_OUT}" "\n  1\\.2 +application/pdf +base64" "the tree shows the parts that came")
qv_expect_equal("${tree_ERR}" "qvmime: warning: 'inside_last_part.eml': the message has no closing boundary; part 1.2 may be cut short\n"
                "the cut is reported with the file name and the part")

qv_run(unpack ARGS unpack inside_last_part.eml -o out)
qv_expect_rc(unpack 0 "unpack of a cut message")
qv_expect_exists("${WORK}/out/logo.png" "parts before the cut are written")
qv_expect_match("${unpack_ERR}" "^qvmime: warning: 'inside_last_part\\.eml': the message has no closing boundary; part 1\\.2 \\('out[/\\\\]Rechnung März 2026[^']*'\\) may be cut short\n$"
                "the warning names the file that may be cut")
qv_expect_match("${unpack_OUT}" "out[/\\\\]Rechnung März 2026[^\n]*\n$" "the cut file is written as far as it came")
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
qv_expect_equal("${r_OUT}" "" "an empty input prints no tree")
qv_expect_equal("${r_ERR}" "qvmime: 'empty.eml': the input is empty: no message to read\n" "an empty input says so")

# Errors in plain words: a folder given for a message, a file in the way
# of a folder, a file where the message should go, a missing file.
file(MAKE_DIRECTORY "${WORK}/a_folder")
file(WRITE "${WORK}/text.txt" "text\n")
# Each case: the arguments, "," between them, and the words of the error.
set(cases
    "tree,a_folder" "cannot read 'a_folder': it is a folder, not a file"
    "unpack,${SAMPLE},-o,empty.eml/sub" "cannot create folder 'empty\\.eml[/\\\\]sub': 'empty\\.eml' is a file, not a folder"
    "unpack,${SAMPLE},-o,empty.eml" "cannot create folder 'empty\\.eml': a file of that name exists"
    "pack,--from,a@example.com,--text,text.txt,-o,a_folder" "cannot write 'a_folder': it is a folder, not a file"
    "pack,--from,a@example.com,--text,text.txt,-o,empty.eml/x.eml" "cannot write 'empty\\.eml[/\\\\]x\\.eml': 'empty\\.eml' is a file, not a folder"
    "headers,missing.eml" "cannot read 'missing\\.eml': file not found \\(2\\)")
qv_expect_errors(2 "qvmime: " ${cases})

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

# A multipart message whose text never reaches a delimiter is one leaf
# holding that text, shown without a warning.
file(WRITE "${WORK}/no_delimiter.eml"
  "Subject: x\r\nContent-Type: multipart/mixed; boundary=never\r\n\r\nall the text\r\n")
qv_run(r ARGS tree no_delimiter.eml)
qv_expect_rc(r 0 "tree of a multipart without a delimiter")
qv_expect_equal("${r_ERR}" "" "no warning of a missing closing boundary")
qv_expect_match("${r_OUT}" "\n1 +multipart/mixed +7bit +14 B" "the message is one leaf with its text")
qv_run(r ARGS cat no_delimiter.eml)
qv_expect_match("${r_OUT}" "^all the text\r?\n$" "its text comes out whole")
