# A message trickled through standard input in small pieces gives the same
# output as the same message read from its file.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)

foreach(message "${SAMPLE}" "${DATA}/hostile_names.eml")
  get_filename_component(name "${message}" NAME_WE)
  file(COPY "${message}" DESTINATION "${WORK}")
  qv_run(file_tree ARGS tree ${name}.eml)
  qv_run_fed(fed_tree "${WORK}/${name}.eml" ARGS tree -)
  qv_expect_rc(fed_tree 0 "tree of ${name} from standard input")
  qv_expect_equal("${fed_tree_OUT}" "${file_tree_OUT}" "tree of ${name}: standard input and file agree")

  qv_run(file_unpack ARGS unpack ${name}.eml -o from_file_${name})
  qv_run_fed(fed_unpack "${WORK}/${name}.eml" ARGS unpack - -o from_stdin_${name})
  qv_expect_rc(fed_unpack 0 "unpack of ${name} from standard input")
  qv_list_tree("${WORK}/from_file_${name}" file_names)
  qv_list_tree("${WORK}/from_stdin_${name}" stdin_names)
  qv_expect_equal("${stdin_names}" "${file_names}" "unpack of ${name}: the same files")
  foreach(file IN LISTS file_names)
    qv_expect_same_file("${WORK}/from_file_${name}/${file}" "${WORK}/from_stdin_${name}/${file}"
                        "unpack of ${name}: ${file}")
  endforeach()
endforeach()

# Standard input without -o: the folder is named after the Subject.
qv_run_fed(subject_folder "${WORK}/sample.eml" ARGS unpack -)
qv_expect_rc(subject_folder 0 "unpack of standard input without -o")
qv_expect_exists("${WORK}/Rechnung für März – Grüße aus Köln/logo.png" "the folder is named after the Subject")
