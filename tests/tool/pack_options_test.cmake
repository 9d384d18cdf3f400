# pack for common composing: more address fields and header fields, an
# HTML alternative with inline images, a type for the next file, message
# files as message/rfc822, the character set of text files, CR LF text.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

file(WRITE "${WORK}/text.txt" "Hello,\nsee the picture.\n")
file(WRITE "${WORK}/page.html" "<p>Hello <img src=\"cid:berg.png\"></p>\n")
file(COPY "${DATA}/berg.png" "${DATA}/forwarded.eml" DESTINATION "${WORK}")
file(WRITE "${WORK}/utf8.txt" "Grüße\naus Köln\n")
# ISO-8859-1 bytes, which are not UTF-8: F6 is "ö".
string(ASCII 246 o_umlaut)
file(WRITE "${WORK}/latin1.txt" "K${o_umlaut}ln\n")
file(WRITE "${WORK}/eight.eml" "From: a@example.com\nSubject: acht\n\nGrüße\n")
file(WRITE "${WORK}/data.txt" "not really text\n")

qv_run(pack ARGS pack -o composed.eml --from "Anna <anna@example.org>" --to bob@example.com
       --cc "Dörte <doerte@example.com>" --cc carl@example.com --bcc hidden@example.com
       --reply-to list@example.org --header "X-Mailer: qvmime test" --header "Date: Fri, 1 Jan 2027 10:00:00 +0000"
       --text text.txt --html page.html --inline berg.png
       utf8.txt latin1.txt forwarded.eml eight.eml --type application/x-custom data.txt)
qv_expect_rc(pack 0 "pack with every option")
qv_expect_equal("${pack_ERR}" "" "no warning with a From")

qv_run(tree ARGS tree composed.eml --no-descend)
foreach(line
    "\nCc: Dörte <doerte@example\\.com>, carl@example\\.com\n"
    "\nDate: Fri, 1 Jan 2027 10:00:00 \\+0000\n"
    "\n1 +multipart/mixed\n"
    "\n  1\\.1 +multipart/related\n"
    "\n    1\\.1\\.1 +multipart/alternative\n"
    "\n      1\\.1\\.1\\.1 +text/plain +quoted-printable +26 B +- +utf-8\n"
    "\n      1\\.1\\.1\\.2 +text/html +quoted-printable +[0-9]+ B +- +utf-8\n"
    "\n    1\\.1\\.2 +image/png +base64 +768 B +inline +- +berg\\.png +<berg\\.png>\n"
    "\n  1\\.2 +text/plain +quoted-printable +[0-9]+ B +attachment +utf-8 +utf8\\.txt\n"
    "\n  1\\.3 +text/plain +quoted-printable +[0-9]+ B +attachment +- +latin1\\.txt\n"
    "\n  1\\.4 +message/rfc822 +7bit +[0-9.]+ KiB +attachment +- +forwarded\\.eml\n"
    "\n  1\\.5 +message/rfc822 +8bit +[0-9]+ B +attachment +- +eight\\.eml\n"
    "\n  1\\.6 +application/x-custom +base64 +16 B +attachment +- +data\\.txt\n")
  qv_expect_match("${tree_OUT}" "${line}" "tree line")
endforeach()
qv_run(headers ARGS headers composed.eml)
foreach(field "\nBcc: hidden@example\\.com\n" "\nReply-To: list@example\\.org\n" "\nX-Mailer: qvmime test\n"
              "\nFrom: Anna <anna@example\\.org>\n")
  qv_expect_match("${headers_OUT}" "${field}" "header field")
endforeach()
qv_expect_no_match("${headers_OUT}" "Date: [A-Z][a-z][a-z], [0-9]+ Dec" "a given Date replaces the generated one")

# Every line end of the message is CR LF, the texts' included; no base64
# in a message/rfc822 part.
# Read as hexadecimal: a text read drops the CRs.
file(READ "${WORK}/composed.eml" hex HEX)
string(REPLACE "0d0a" "" hex "${hex}")
string(REGEX MATCHALL ".." bytes "${hex}")
list(FIND bytes "0a" lf_at)
qv_expect_number(${lf_at} EQUAL -1 "no bare LF in the message")

# The inner parts of the attached message files come back.
qv_run(unpack ARGS unpack composed.eml -o out --attachments)
qv_list_tree("${WORK}/out" written)
qv_expect_equal("${written}" "berg (2).png;berg.png;data.txt;latin1.txt;route.gpx;utf8.txt"
                "attachments, those of attached messages included")
file(WRITE "${WORK}/utf8-crlf.txt" "Grüße\r\naus Köln\r\n")
qv_expect_same_file("${WORK}/out/utf8.txt" "${WORK}/utf8-crlf.txt" "a text attachment with CR LF line ends")

# Without From: a warning, still a message.
qv_run(r ARGS pack -o nofrom.eml --text text.txt)
qv_expect_rc(r 0 "pack without From")
qv_expect_equal("${r_ERR}" "qvmime: warning: no --from: the message has no From field, which mail needs\n" "the warning")

set(cases
    "pack,-o,x.eml,text.txt,--type,text/plain" "--type goes before the FILE it describes"
    "pack,-o,x.eml,--type,plain,text.txt" "'plain' is not a content type"
    "pack,-o,x.eml,--text,text.txt,--inline,berg.png" "--inline files go with an --html body"
    "pack,-o,x.eml,--header,Content-Type: text/html,text.txt" "--header cannot set Content-Type"
    "pack,-o,x.eml,--header,no colon,text.txt" "--header needs NAME:VALUE")
qv_expect_errors(1 "qvmime pack: " ${cases})
qv_expect_missing("${WORK}/x.eml" "wrong usage writes no message")
