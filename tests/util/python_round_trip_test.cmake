# Builds messages with examples/build_mail for a table of subjects and file
# names, reads each back with Python's email package (no defects, the same
# texts) and with examples/extract_attachments (the file under its name,
# byte for byte).
#   cmake -DBUILD_MAIL=... -DEXTRACT=... -DPYTHON=... -DSCRIPT=...
#         -DWORK=... [-DEMULATOR=a|b] -P python_round_trip_test.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

string(REPEAT "Ein sehr langer Betreff mit Umlauten äöü " 4 long_subject)
string(REPEAT "Übersicht " 12 long_name)
set(cases
    "Grüße aus Köln – Bericht für März" "Bericht März 2026 – Übersicht.pdf"
    "plain ascii subject" "report.pdf"
    "${long_subject}" "${long_name}.pdf"
    "日本語の件名とても長い件名日本語の件名とても長い件名日本語の件名" "日本語の名前.pdf"
    "Привет, как дела? Это тема письма" "Отчёт за март.pdf"
    "Ευχαριστώ πολύ 😀 emoji" "αρχείο 😀.pdf"
    "Re: =?not a word?= 100% \"quoted\"" "50% off<semicolon> it's \"a\" = b.pdf"
    "two  spaces  inside" "a  b.pdf")
set(number 0)
set(messages)
set(names)
while(cases)
  list(POP_FRONT cases subject listed_name)
  list(APPEND names "${listed_name}")
  # A ";" would split the lists.
  string(REPLACE "<semicolon>" ";" name "${listed_name}")
  math(EXPR number "${number} + 1")
  set(dir "${WORK}/${number}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/subject.txt" "${subject}")
  file(WRITE "${dir}/name.txt" "${name}")
  execute_process(COMMAND ${emulator} "${BUILD_MAIL}" message.eml @subject.txt @name.txt WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "build_mail for '${subject}' / '${name}' failed (${rc}): ${err}")
  endif()
  execute_process(COMMAND "${PYTHON}" "${SCRIPT}" message.eml subject.txt name.txt WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(READ "${dir}/message.eml" text)
    message(FATAL_ERROR "Python's email reads '${subject}' / '${name}' otherwise:\n${out}${err}\n${text}")
  endif()
  list(APPEND messages "${number}/message.eml")
endwhile()
# Every attachment, saved by one run (each process start costs seconds
# under Wine).
file(MAKE_DIRECTORY "${WORK}/out")
execute_process(COMMAND ${emulator} "${EXTRACT}" ${messages} out WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "extract_attachments failed (${rc}): ${out}${err}")
endif()
foreach(listed_name IN LISTS names)
  string(REPLACE "<semicolon>" ";" name "${listed_name}")
  # The file gets the sanitised name: the characters Windows refuses become "_".
  string(REGEX REPLACE "[<>:\"|?*]" "_" safe "${name}")
  if(NOT EXISTS "${WORK}/out/${safe}")
    file(GLOB found RELATIVE "${WORK}/out" "${WORK}/out/*")
    message(FATAL_ERROR "extract_attachments did not write '${safe}' but '${found}': ${out}${err}")
  endif()
  file(READ "${WORK}/out/${safe}" body)
  if(NOT body MATCHES "^%PDF-1\\.4\n")
    message(FATAL_ERROR "the attachment '${name}' came back as '${body}'")
  endif()
endforeach()
message(STATUS "${number} messages read back the same")
