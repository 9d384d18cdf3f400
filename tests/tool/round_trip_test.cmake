# pack then unpack gives back every file byte for byte: binary and text,
# ASCII and non-ASCII names, with the text from a file and from standard
# input. Text goes with canonical CR LF line ends, so it comes back so.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

set(in "${WORK}/in")
file(MAKE_DIRECTORY "${in}")
# Text with the shapes quoted-printable must keep: trailing blanks, a lone
# dot, "From " at a line start, "=" signs, long lines, CR LF and bare LF, no
# final line end.
string(REPEAT "0123456789" 20 long_line)
string(ASCII 9 tab)
file(WRITE "${in}/notes.txt"
     "trailing space \ntrailing tab${tab}\n.\nFrom here\n=3D is not an escape\n${long_line}\r\nGrüße\r\nno end")
qv_make_file("${in}/random.bin" 300000 7)
qv_make_file("${in}/small.dat" 5 3)
file(WRITE "${in}/empty.png" "")
qv_make_file("${in}/Grüße – résumé.pdf" 4099 11)
qv_make_file("${in}/日本語の名前.txt" 2000 5)
qv_make_file("${in}/50% off, it's a=b.bin" 1000 13)
set(names "notes.txt" "random.bin" "small.dat" "empty.png" "Grüße – résumé.pdf" "日本語の名前.txt"
          "50% off, it's a=b.bin")
set(text "Hello,\nthe files are attached.\n")
file(WRITE "${WORK}/text.txt" "${text}")

set(files)
foreach(name IN LISTS names)
  list(APPEND files "in/${name}")
endforeach()
qv_run(pack ARGS pack -o packed.eml --subject "Dateien für Jürgen" --from "Anna Müller <anna@example.org>"
       --to bob@example.com --to "Jörg <joerg@example.net>" --text text.txt ${files})
qv_expect_rc(pack 0 "pack")

qv_run(unpack ARGS unpack packed.eml -o out)
qv_expect_rc(unpack 0 "unpack of the packed message")
# The texts as they go: every line end CR LF.
file(MAKE_DIRECTORY "${WORK}/canonical")
foreach(text_file "${in}/notes.txt" "${WORK}/text.txt")
  get_filename_component(name "${text_file}" NAME)
  file(READ "${text_file}" content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE "${WORK}/canonical/${name}" "${content}")
endforeach()
foreach(name IN LISTS names)
  set(expected "${in}/${name}")
  if(name STREQUAL "notes.txt")
    set(expected "${WORK}/canonical/notes.txt")
  endif()
  qv_expect_same_file("${expected}" "${WORK}/out/${name}" "round trip of '${name}'")
endforeach()
qv_expect_same_file("${WORK}/canonical/text.txt" "${WORK}/out/part-1.1.txt" "round trip of the text")

qv_run(tree ARGS tree packed.eml)
qv_expect_match("${tree_OUT}" "^Subject: Dateien für Jürgen\nFrom: Anna Müller <anna@example.org>\nTo: bob@example.com, Jörg <joerg@example.net>\n"
                "encoded subject and addresses read back")
qv_expect_match("${tree_OUT}" "\n  1\\.1 +text/plain +quoted-printable +[0-9]+ B +- +utf-8\n" "the text is quoted-printable")
qv_expect_match("${tree_OUT}" "\n  1\\.3 +[a-z/-]+ +base64 +293 KiB +attachment +- +random\\.bin\n" "binary data is base64")
file(READ "${WORK}/packed.eml" packed)
qv_expect_no_match("${packed}" "[^\t\r\n -~]" "the message is printable ASCII")

# A name with a semicolon, which ends a plain parameter value. CMake lists
# cannot hold it, so the tool is called directly.
set(semicolon_name "a;b c.bin")
qv_make_file("${in}/${semicolon_name}" 777 17)
execute_process(COMMAND ${qv_emulator} "${TOOL}" pack -o semicolon.eml "in/${semicolon_name}"
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc)
qv_expect_number(${rc} EQUAL 0 "pack of a name with a semicolon")
qv_run(semicolon_unpack ARGS unpack semicolon.eml -o semicolon_out)
file(SHA256 "${in}/${semicolon_name}" original)
if(EXISTS "${WORK}/semicolon_out/${semicolon_name}")
  file(SHA256 "${WORK}/semicolon_out/${semicolon_name}" unpacked)
else()
  set(unpacked "missing")
endif()
qv_expect_equal("${unpacked}" "${original}" "round trip of a name with a semicolon")

# The text from standard input and the message to standard output.
# Captured as a file: a captured variable would lose the CRs.
execute_process(COMMAND ${qv_emulator} "${TOOL}" pack -o - --from a@example.com --text - in/small.dat
                WORKING_DIRECTORY "${WORK}" INPUT_FILE "${WORK}/text.txt" OUTPUT_FILE "${WORK}/piped.eml"
                RESULT_VARIABLE rc)
qv_expect_number(${rc} EQUAL 0 "pack to standard output")
qv_run(unpack_piped ARGS unpack - -o piped_out INPUT "${WORK}/piped.eml")
qv_expect_rc(unpack_piped 0 "unpack of the piped message")
qv_expect_same_file("${WORK}/canonical/text.txt" "${WORK}/piped_out/part-1.1.txt" "text from standard input")
qv_expect_same_file("${in}/small.dat" "${WORK}/piped_out/small.dat" "attachment of the piped message")

# Only a text: a single-part message.
qv_run(text_only ARGS pack -o text_only.eml --subject plain --text text.txt)
qv_expect_rc(text_only 0 "pack of a text alone")
qv_run(text_only_tree ARGS tree text_only.eml)
qv_expect_match("${text_only_tree_OUT}" "\n1 +text/plain +quoted-printable +[0-9]+ B +- +utf-8\n" "a text alone is the message body")
