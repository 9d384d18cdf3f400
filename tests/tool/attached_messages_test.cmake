# Attached messages are decoded down to their parts; parts are chosen by
# path, attachment and type; cat writes one body byte for byte; tree --json
# is one document that a JSON reader takes.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

file(COPY "${DATA}/forwarded.eml" DESTINATION "${WORK}")

qv_run(tree ARGS tree forwarded.eml)
qv_expect_rc(tree 0 "tree of a forwarded message")
foreach(line
    "\nCc: Dora <dora@example.com>\n"
    "\n  1\\.2 +message/rfc822 +7bit +1\\.6 KiB +inline +-\n"
    "\n    1\\.2\\.1 +multipart/mixed\n"
    "\n      1\\.2\\.1\\.1 +text/plain +8bit +20 B +- +utf-8\n"
    "\n      1\\.2\\.1\\.2 +image/png +base64 +768 B +attachment +- +berg\\.png +<berg@example\\.net>\n"
    "\n      1\\.2\\.1\\.3 +application/octet-stream +base64 +17 B +- +- +route\\.gpx\n")
  qv_expect_match("${tree_OUT}" "${line}" "tree line")
endforeach()
qv_run(flat ARGS tree forwarded.eml --no-descend)
qv_expect_no_match("${flat_OUT}" "1\\.2\\.1" "--no-descend shows no inner parts")

qv_run(unpack ARGS unpack forwarded.eml -o all)
qv_expect_rc(unpack 0 "unpack of a forwarded message")
qv_list_tree("${WORK}/all" written)
qv_expect_equal("${written}" "berg.png;part-1.1.txt;part-1.2.1.1.txt;route.gpx" "the inner parts are files, the message is not")
qv_expect_same_file("${WORK}/all/berg.png" "${DATA}/berg.png" "an inner attachment byte for byte")

qv_run(whole ARGS unpack forwarded.eml -o whole --no-descend)
qv_list_tree("${WORK}/whole" written)
qv_expect_equal("${written}" "part-1.1.txt;part-1.2.eml" "--no-descend keeps the attached message whole")

# Each case: the options and the files they choose, "," between them.
set(cases
    "--attachments" "berg.png,route.gpx"
    "--attachments,--no-descend" "part-1.2.eml"
    "--type,image/*" "berg.png"
    "--type,TEXT/*,--type,application/octet-stream" "part-1.1.txt,part-1.2.1.1.txt,route.gpx"
    "--part,1.2.1.3,--part,1.1" "part-1.1.txt,route.gpx"
    "--part,1.2.1" "berg.png,part-1.2.1.1.txt,route.gpx"
    "--part,1.2" "part-1.2.eml"
    "--part,1.2.1,--attachments,--type,*/png" "berg.png")
set(n 0)
while(cases)
  list(POP_FRONT cases options expected)
  math(EXPR n "${n} + 1")
  string(REPLACE "," ";" options "${options}")
  string(REPLACE "," ";" expected "${expected}")
  qv_run(r ARGS unpack forwarded.eml -o chosen${n} ${options})
  qv_expect_rc(r 0 "unpack ${options}")
  qv_list_tree("${WORK}/chosen${n}" written)
  qv_expect_equal("${written}" "${expected}" "unpack ${options}")
endwhile()
qv_run(r ARGS unpack forwarded.eml -o none --part 1.7)
qv_expect_rc(r 0 "unpack of a part that is not there")
qv_expect_match("${r_ERR}" "warning: 'forwarded\\.eml' has no part 1\\.7\n" "a path that names no part is a warning")
qv_expect_missing("${WORK}/none" "no folder when nothing is chosen")
qv_run(r ARGS unpack forwarded.eml --part 1.x)
qv_expect_rc(r 1 "a malformed path is wrong usage")

# An attached message the library refuses is reported (exit 2); the parts
# after it are still unpacked.
qv_run(r ARGS unpack "${DATA}/refused_inner.eml" -o refused)
qv_expect_rc(r 2 "unpack of a message with a refused attached message")
qv_expect_match("${r_ERR}" "^qvmime: cannot decode the attached message 1\\.2 of '[^']*refused_inner\\.eml': multipart content type without boundary \\(0xC0EA0045\\)\n$"
                "the refusal names the part")
qv_expect_exists("${WORK}/refused/after.pdf" "the part after it is unpacked")

# cat: a binary body byte for byte, from a file and from standard input.
execute_process(COMMAND ${qv_emulator} "${TOOL}" cat forwarded.eml --part 1.2.1.2 WORKING_DIRECTORY "${WORK}"
                OUTPUT_FILE "${WORK}/cat.png" RESULT_VARIABLE rc)
qv_expect_number(${rc} EQUAL 0 "cat of a binary part")
qv_expect_same_file("${WORK}/cat.png" "${DATA}/berg.png" "cat writes the body byte for byte")
execute_process(COMMAND ${qv_emulator} "${TOOL}" cat - -p 1.2.1.2 INPUT_FILE "${WORK}/forwarded.eml"
                OUTPUT_FILE "${WORK}/cat-stdin.png" RESULT_VARIABLE rc)
qv_expect_same_file("${WORK}/cat-stdin.png" "${DATA}/berg.png" "cat of standard input")
qv_run(r ARGS cat forwarded.eml --part 1.2.1.1 --text)
qv_expect_equal("${r_OUT}" "Hier sind die Fotos." "cat --text of a UTF-8 part")
qv_run(r ARGS cat "${SAMPLE}" --part 1.1.1 --text)
qv_expect_match("${r_OUT}" "^Hallo Bob,\r?\n" "cat --text of a quoted-printable part")
set(cases
    "1.2.1" "part 1\\.2\\.1 is multipart: it has no body of its own"
    "1.4" "the message has no part 1\\.4")
while(cases)
  list(POP_FRONT cases path words)
  qv_run(r ARGS cat forwarded.eml --part ${path})
  qv_expect_rc(r 2 "cat --part ${path}")
  qv_expect_match("${r_ERR}" "^qvmime: 'forwarded\\.eml': ${words}" "cat --part ${path} says why")
endwhile()
qv_run(r ARGS cat forwarded.eml --part 1.2.1.2 --text)
qv_expect_rc(r 2 "cat --text of an image")
qv_expect_match("${r_ERR}" "part 1\\.2\\.1\\.2 is image/png, not text" "cat --text of an image says why")

# --json read back by a JSON reader.
find_program(python NAMES python3)
if(NOT python)
  message(STATUS "no python3: the JSON document is not read back")
  return()
endif()
qv_run(json ARGS tree forwarded.eml --json --headers)
qv_expect_rc(json 0 "tree --json")
file(WRITE "${WORK}/tree.json" "${json_OUT}")
file(WRITE "${WORK}/check.py" [=[
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
assert d["subject"] == "Fwd: Fotos vom Ausflug" and d["cc"] == "Dora <dora@example.com>", d
assert d["complete"] is True
m = d["message"]
assert m["path"] == "1" and m["type"] == "multipart/mixed" and m["size"] is None
assert m["parameters"] == {"boundary": "outer-b"}, m["parameters"]
inner = m["parts"][1]["parts"][0]
assert m["parts"][1]["type"] == "message/rfc822" and inner["path"] == "1.2.1", inner["path"]
png = inner["parts"][1]
assert (png["path"], png["name"], png["size"], png["disposition"], png["content_id"], png["encoding"]) == \
    ("1.2.1.2", "berg.png", 768, "attachment", "<berg@example.net>", "base64"), png
assert png["disposition_parameters"] == {"filename": "berg.png"}
assert {"name": "Content-ID", "value": "<berg@example.net>", "decoded": "<berg@example.net>"} in png["headers"]
assert inner["parts"][0]["charset"] == "utf-8"
subject = [h for h in inner["headers"] if h["name"] == "Subject"][0]
assert subject["decoded"] == "Fotos vom Ausflug", subject
print("ok")
]=])
execute_process(COMMAND "${python}" "${WORK}/check.py" "${WORK}/tree.json" OUTPUT_VARIABLE checked ERROR_VARIABLE problem)
qv_expect_equal("${checked}" "ok\n" "the JSON document reads back: ${problem}")
