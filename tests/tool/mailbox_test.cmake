# A mailbox of three messages: found by its leading "From " line (or named
# with --mbox), each message numbered, unpacked into a folder of its own,
# ">From " lines given back their "From ".
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

file(COPY "${DATA}/three.mbox" DESTINATION "${WORK}")

qv_run(tree ARGS tree three.mbox)
qv_expect_rc(tree 0 "tree of a mailbox")
qv_expect_match("${tree_OUT}" "^Message 1\nSubject: first\nFrom: a0@example\\.com\n\n1 +text/plain +7bit +37 B +- +-\n\nMessage 2\n"
                "the first message and the next heading")
qv_expect_match("${tree_OUT}" "\nMessage 3\nSubject: third\n.*\n  1\\.2 +application/octet-stream +base64 +4 B +- +- +three\\.bin\n$"
                "the third message")

qv_run(unpack ARGS unpack three.mbox)
qv_expect_rc(unpack 0 "unpack of a mailbox")
qv_list_tree("${WORK}/three" written)
qv_expect_equal("${written}" "1;1/part-1.txt;2;2/part-1.txt;3;3/part-1.1.txt;3/three.bin" "a folder per message")
file(READ "${WORK}/three/1/part-1.txt" first)
qv_expect_equal("${first}" "Hello one.\nFrom here on it is plain.\n" "an escaped From line is given back, the separating empty line is not part of the message")
file(READ "${WORK}/three/2/part-1.txt" second)
qv_expect_equal("${second}" "A line quoted:\n>From the archive\n" "one '>' is taken from a quoted From line")

qv_run(headers ARGS headers three.mbox --part 1.2)
qv_expect_rc(headers 2 "headers --part 1.2 of a mailbox whose first messages have no part 1.2")
qv_expect_match("${headers_OUT}" "^Message 1\n\nMessage 2\n\nMessage 3\nContent-Type: application/octet-stream\n  name=\"three\\.bin\"\n"
                "headers of each message in turn")
qv_expect_match("${headers_ERR}" "'three\\.mbox, message 1': the message has no part 1\\.2\n" "a message without the part is named")

# --mbox reads a mailbox from standard input too; without it, a plain
# message is one message.
qv_run(stdin ARGS unpack - --mbox -o fed INPUT "${WORK}/three.mbox")
qv_expect_rc(stdin 0 "unpack --mbox of standard input")
qv_expect_exists("${WORK}/fed/3/three.bin" "standard input as a mailbox")
qv_run(plain ARGS tree "${SAMPLE}" --mbox)
qv_expect_match("${plain_OUT}" "^Message 1\nSubject: " "--mbox takes a message without a From line as a mailbox of one")
