# Lists the GoogleTest suites of a test program and writes one CTest test per suite, so the
# tests of a suite run in one process and build their shared fixtures once.
#
# Run after each link (cmake -P) with:
#   TEST_EXECUTABLE  the program
#   TEST_PREFIX      prefix of the CTest names ("review/" gives "review/AuditLoggerTest")
#   TEST_LABEL       CTest label of every suite of the program
#   TEST_WORKING_DIR working directory of the tests
#   TEST_ENVIRONMENT the ENVIRONMENT property of every suite (a list)
#   TEST_TIMEOUT     the TIMEOUT of every suite, seconds
#   CTEST_FILE       the CTest script to write
#   TEST_SUITES      if not empty, the only suites to write (a list), each of which must exist
cmake_minimum_required(VERSION 3.25)

# Listing the tests is no test of leaks (in a sanitizer build the suites report them).
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# Quotes a value for the generated script (a list stays a list); no value holds "]==]".
function(quoted out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

quoted(environment "${TEST_ENVIRONMENT}")
# A suite whose every test skipped passes nothing and fails nothing: gtest's summary then
# ends with the list of skipped tests and no list of failures.
set(all_skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")
quoted(all_skipped "${all_skipped}")

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suites start at the margin ("Rows/KeeperChoiceTest." maybe followed by "  # TypeParam = ..."),
  # their tests are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(TEST_SUITES AND NOT suite IN_LIST TEST_SUITES)
      continue()
    endif()
    list(APPEND written "${suite}")
    quoted(name "${TEST_PREFIX}${suite}")
    quoted(filter "--gtest_filter=${suite}.*")
    quoted(executable "${TEST_EXECUTABLE}")
    quoted(directory "${TEST_WORKING_DIR}")
    quoted(label "${TEST_LABEL}")
    string(APPEND script "add_test(${name} ${executable} ${filter})\n"
                         "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${directory}"
                         " LABELS ${label} ENVIRONMENT ${environment} TIMEOUT ${TEST_TIMEOUT}"
                         " SKIP_REGULAR_EXPRESSION ${all_skipped})\n")
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      string(APPEND script "set_tests_properties(${name} PROPERTIES DISABLED TRUE)\n")
    endif()
  endif()
endforeach()
foreach(suite IN LISTS TEST_SUITES)
  if(NOT suite IN_LIST written)
    message(FATAL_ERROR "${TEST_EXECUTABLE} has no suite ${suite}")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
