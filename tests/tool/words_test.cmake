# words decode and words encode, and that what encode writes decodes back.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

# text -> decoded
set(decode_cases
    "=?utf-8?Q?Gr=C3=BC=C3=9Fe_aus?= =?iso-8859-1?B?S/Zsbg==?=" "Grüße ausKöln"
    "=?UTF-8?b?S8O2bG4=?= und =?utf-8?q?K=C3=B6ln?="            "Köln und Köln"
    "plain text, no words"                                     "plain text, no words"
    "=?unknown-charset?Q?abc?= stays"                          "=?unknown-charset?Q?abc?= stays"
    "=?utf-8?Q?not closed"                                     "=?utf-8?Q?not closed"
    "folded\r\n =?utf-8?B?S8O2bG4=?=\n\t=?utf-8?B?IQ==?="          "folded Köln!")
while(decode_cases)
  list(POP_FRONT decode_cases given expected)
  qv_run(r ARGS words decode "${given}")
  qv_expect_rc(r 0 "words decode '${given}'")
  qv_expect_equal("${r_OUT}" "${expected}\n" "words decode '${given}'")
endwhile()

qv_run(r ARGS words encode --charset iso-8859-1 Köln)
qv_expect_equal("${r_OUT}" "=?iso-8859-1?B?S/Zsbg==?=\n" "B word in ISO-8859-1")
qv_run(r ARGS words encode --q "a b_c?d=e")
qv_expect_equal("${r_OUT}" "=?utf-8?Q?a_b=5Fc=3Fd=3De?=\n" "Q word: spaces, '_', '?' and '=' escaped")

# Whatever encode writes decodes back, in words of at most 75 characters.
string(REPEAT "Grüße aus Köln, " 12 long_text)
foreach(text "Grüße aus Köln" "日本語のテキスト" "${long_text}" "plain ascii")
  foreach(encoding --b --q)
    qv_run(encoded ARGS words encode ${encoding} "${text}")
    qv_expect_rc(encoded 0 "words encode ${encoding} '${text}'")
    string(STRIP "${encoded_OUT}" words)
    string(REPLACE " " ";" word_list "${words}")
    foreach(word IN LISTS word_list)
      string(LENGTH "${word}" length)
      qv_expect_number(${length} LESS_EQUAL 75 "encoded word '${word}' fits 75 characters")
    endforeach()
    qv_run(decoded ARGS words decode "${words}")
    qv_expect_equal("${decoded_OUT}" "${text}\n" "words encode ${encoding} '${text}' decodes back")
  endforeach()
endforeach()

qv_run(r ARGS words encode --charset iso-8859-1 "日本")
qv_expect_rc(r 2 "a text without a form in the character set")
qv_expect_match("${r_ERR}" "character set 'iso-8859-1'" "the error names the character set")
qv_expect_match("${r_ERR}" "^qvmime: '日本': has characters that the character set 'iso-8859-1' cannot hold\n$"
                "the error says what is wrong")
qv_run(r ARGS words encode --charset no-such-charset hello)
qv_expect_rc(r 1 "an unknown character set")
qv_expect_match("${r_ERR}" "^qvmime words: unknown character set 'no-such-charset'\n" "an unknown character set is named as such")

# The summary of tree shows a Subject whole, also the text after a ";" that
# the library reads as parameters.
file(WRITE "${WORK}/semicolon.eml"
  "From: a@example.com\r\nSubject: =?utf-8?q?K=C3=B6ln?=: moved; new room 4; floor=4\r\n\r\nbody\r\n")
qv_run(r ARGS tree "${WORK}/semicolon.eml")
qv_expect_match("${r_OUT}" "^Subject: Köln: moved; new room 4; floor=4\n" "tree shows the whole Subject")
qv_run(r ARGS tree "${WORK}/semicolon.eml" --json)
qv_expect_match("${r_OUT}" "\"subject\":\"Köln: moved; new room 4; floor=4\"" "tree --json shows the whole Subject")
