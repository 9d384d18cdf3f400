# The bundled sample message: its tree, its headers, and its parts unpacked
# byte for byte.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

file(COPY "${SAMPLE}" DESTINATION "${WORK}")
set(pdf_name "Rechnung März 2026.pdf")

qv_run(tree ARGS tree sample.eml)
qv_expect_rc(tree 0 "tree of the sample")
set(expected_summary
"Subject: Rechnung für März – Grüße aus Köln
From: Anna Müller <anna.mueller@example.org>
To: Bob Smith <bob@example.com>
Cc: Jörg Weiß <joerg@example.net>
Date: Tue, 15 Dec 2026 09:41:17 +0100

")
string(FIND "${tree_OUT}" "${expected_summary}" at)
qv_expect_number(${at} EQUAL 0 "tree starts with the decoded summary fields:\n${tree_OUT}")
# One line per entity: path indented by depth, type; for a leaf encoding,
# size, disposition, charset, name and Content-ID.
set(expected_lines
    "\n1 +multipart/mixed\n"
    "\n  1\\.1 +multipart/alternative\n"
    "\n    1\\.1\\.1 +text/plain +quoted-printable +202 B +- +utf-8\n"
    "\n    1\\.1\\.2 +multipart/related\n"
    "\n      1\\.1\\.2\\.1 +text/html +quoted-printable +332 B +- +utf-8\n"
    "\n      1\\.1\\.2\\.2 +image/png +base64 +401 B +inline +- +logo\\.png +<logo-7f3a@example\\.org>\n"
    "\n  1\\.2 +application/pdf +base64 +402 B +attachment +- +Rechnung März 2026\\.pdf\n")
foreach(line IN LISTS expected_lines)
  qv_expect_match("${tree_OUT}" "${line}" "tree line")
endforeach()
qv_run(tree_stdin ARGS tree - INPUT "${WORK}/sample.eml")
qv_expect_equal("${tree_stdin_OUT}" "${tree_OUT}" "tree of standard input equals tree of the file")

# Without -o: a folder named after the message, then "sample (2)".
qv_run(unpack ARGS unpack sample.eml)
qv_expect_rc(unpack 0 "unpack of the sample")
set(expected_hashes
    "part-1.1.1.txt" 8c43b20ac32ff4b64b5837a317d75b3e2443d85072eeb9f8e110542658c3a72a
    "part-1.1.2.1.html" db1fe609dba0195556fe27d2daf1f21e71855e131045946f80041f9b66083b84
    "logo.png" 3294b1660963274e63bc0ac9653477b7989d535e11229c88aa70a6d595bdb848
    "${pdf_name}" d16e96f35fa109889824b768197592a71d1024bd2c44535cc89127deeb0dbb21)
set(expected_names)
while(expected_hashes)
  list(POP_FRONT expected_hashes name hash)
  list(APPEND expected_names "${name}")
  set(path "${WORK}/sample/${name}")
  if(EXISTS "${path}")
    file(SHA256 "${path}" actual)
    qv_expect_equal("${actual}" "${hash}" "content of ${name}")
  else()
    message(SEND_ERROR "FAILED: unpack did not write ${name}")
  endif()
  qv_expect_match("${unpack_OUT}" "sample[/\\\\]${name}\n" "unpack prints ${name}")
endwhile()
list(SORT expected_names)
qv_list_tree("${WORK}/sample" written)
qv_expect_equal("${written}" "${expected_names}" "unpack writes exactly the leaves")

qv_run(again ARGS unpack sample.eml)
qv_expect_rc(again 0 "second unpack of the sample")
qv_expect_exists("${WORK}/sample (2)/${pdf_name}" "a second unpack makes a new folder")

qv_run(headers ARGS headers sample.eml --part 1.2)
qv_expect_rc(headers 0 "headers --part 1.2")
qv_expect_match("${headers_OUT}" "Content-Disposition: attachment\n  filename\\*=utf-8''Rechnung%20M%C3%A4rz%202026\\.pdf\n +decoded: Rechnung März 2026\\.pdf\n"
                "headers shows the extended parameter with its character set and decoded value")
qv_run(sections ARGS headers "${DATA}/extended_sections.eml")
qv_expect_rc(sections 0 "headers of a name in sections")
qv_expect_match("${sections_OUT}" "\n  filename\\*0\\*=iso-8859-1''%E4\n.*\n  filename\\*1=\"100%25\"\n  filename\\*2\\*=%20K%F6ln\\.txt\n"
                "headers shows each section in the form the message has it")
qv_run(sections_tree ARGS tree "${DATA}/extended_sections.eml")
qv_expect_match("${sections_tree_OUT}" "  ä100%25 Köln\\.txt\n"
                "only the sections written with * have their escapes undone")
qv_run(headers ARGS headers sample.eml)
qv_expect_match("${headers_OUT}" "\nCc: =\\?iso-8859-1\\?Q\\?J=F6rg_Wei=DF\\?= <joerg@example.net>\n +decoded: Jörg Weiß <joerg@example.net>\n"
                "headers decodes encoded words of the message")
qv_expect_match("${headers_OUT}" "\nContent-Type: multipart/mixed\n  boundary=\"=_mixed_7f3a\"\n"
                "headers shows a plain parameter with its value")
qv_run(missing_part ARGS headers sample.eml --part 1.9)
qv_expect_rc(missing_part 2 "headers of a part that is not there")

# A folder whose path is longer than the classic Windows limit of 260.
string(REPEAT "d" 120 long_a)
string(REPEAT "e" 120 long_b)
qv_run(deep ARGS unpack sample.eml -o "${long_a}/${long_b}")
qv_expect_rc(deep 0 "unpack into a deep folder")
qv_expect_exists("${WORK}/${long_a}/${long_b}/${pdf_name}" "the files of a deep folder")

# Parts without Content-Type: message/rfc822 in a digest, named for it.
qv_run(digest ARGS tree "${DATA}/digest.eml")
qv_expect_match("${digest_OUT}" "\n  1\\.1 +message/rfc822 +7bit +[0-9]+ B +- +-\n    1\\.1\\.1 +text/plain +7bit +10 B +- +-\n  1\\.2 +text/plain +7bit +5 B +- +-\n" "digest parts")
qv_run(digest_unpack ARGS unpack "${DATA}/digest.eml" -o digest --no-descend)
qv_expect_exists("${WORK}/digest/part-1.1.eml" "a digest part is unpacked as a message")
