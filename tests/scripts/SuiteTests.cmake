# Run by CTest before the tests (each program's include file, written by vp_add_test_program):
# lists the GoogleTest suites of one test program and adds a CTest test per suite, the program
# run with --gtest_filter=Suite.*. A suite's cases share a process: a sanitized process costs
# about half a CPU-second to start and to check for leaks at its end, paid once per suite.
# A failing case names itself in the test's output.
#
# Input variables: VP_SUITE_PROGRAM (the program), VP_SUITE_TARGET (its target's name),
# VP_SUITE_LIST (the file of generated tests), VP_SUITE_LABELS, VP_SUITE_ENVIRONMENT,
# VP_SUITE_ENVIRONMENT_MODIFICATION (empty for none), VP_SUITE_LAUNCHER (the words that run the
# program, such as an X server's script; empty for none).

if(NOT EXISTS "${VP_SUITE_PROGRAM}")
  # A build of only some programs (the ThreadSanitizer build) leaves the others unbuilt.
  add_test(${VP_SUITE_TARGET}_NOT_BUILT ${VP_SUITE_TARGET}_NOT_BUILT)
  return()
endif()

# The list's first line names the launcher it was made with: another makes it again.
string(REPLACE ";" " " words "${VP_SUITE_LAUNCHER}")
set(header "# launcher: ${words}")
set(made_with "")
if(EXISTS "${VP_SUITE_LIST}")
  file(STRINGS "${VP_SUITE_LIST}" made_with LIMIT_COUNT 1)
endif()
if(NOT EXISTS "${VP_SUITE_LIST}" OR NOT "${VP_SUITE_LIST}" IS_NEWER_THAN "${VP_SUITE_PROGRAM}"
   OR NOT "${VP_SUITE_LIST}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR NOT made_with STREQUAL header)
  execute_process(COMMAND "${VP_SUITE_PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${VP_SUITE_PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
  endif()
  # A suite's line starts in the first column and ends with a dot; a parameterised suite's line
  # carries a comment after it. The cases' lines are indented.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(launcher "")
  foreach(word IN LISTS VP_SUITE_LAUNCHER)
    string(APPEND launcher "[==[${word}]==] ")
  endforeach()
  set(generated "${header}\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.( *#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND generated
        "add_test([==[${suite}]==] ${launcher}[==[${VP_SUITE_PROGRAM}]==] "
        "[==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES SKIP_RETURN_CODE 77"
        " ENVIRONMENT [==[${VP_SUITE_ENVIRONMENT}]==]")
      if(VP_SUITE_LABELS)
        string(APPEND generated " LABELS [==[${VP_SUITE_LABELS}]==]")
      endif()
      if(VP_SUITE_ENVIRONMENT_MODIFICATION)
        string(APPEND generated
          " ENVIRONMENT_MODIFICATION [==[${VP_SUITE_ENVIRONMENT_MODIFICATION}]==]")
      endif()
      string(APPEND generated ")\n")
    endif()
  endforeach()
  file(WRITE "${VP_SUITE_LIST}" "${generated}")
endif()
include("${VP_SUITE_LIST}")
