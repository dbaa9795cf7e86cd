# Lists the test suites of a GoogleTest program and writes one CTest test per
# suite. Run by CTest before the tests, whenever the program is newer than its
# list. A suite runs in one process: starting a sanitized program costs more
# than most of its tests, so a process per test spent most of the test run
# starting processes.

cmake_minimum_required(VERSION 3.25)

# Writes `content` under a name of its own, then renames it into place: a
# CTest run reading the list at the same moment (two runs over one build
# tree), or one stopped while writing it, would otherwise leave a cut list,
# and CTest drops every test after the cut with no failure.
function(_vantorel_write_whole path content)
  string(RANDOM LENGTH 12 token)
  set(partial "${path}.${token}.partial")
  file(WRITE "${partial}" "${content}")
  file(RENAME "${partial}" "${path}")
endfunction()

# `granularity` is "suite", or "test" for a program whose tests leave work
# behind that a later test of the same process would meet. `locks` lists
# "Suite=lock" pairs: each test of that suite holds that resource lock.
# `cost`, when given, is each test's COST: CTest starts costlier tests first
# until it has timed them once.
function(vantorel_write_test_suites binary ctest_file work_dir label timeout granularity environment locks cost)
  execute_process(
    COMMAND env ${environment} "${binary}" --gtest_list_tests
    WORKING_DIRECTORY "${work_dir}"
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 120)
  get_filename_component(program "${binary}" NAME)
  if(NOT result EQUAL 0)
    # A program that cannot list its tests fails as one test of its own name.
    # It fails whatever a second listing would do: one that timed out under
    # load lists fine when run again, and the run would pass without a
    # single test of the program.
    string(REGEX REPLACE "[^A-Za-z0-9 _.:-]" "" reason "${result}")
    string(CONCAT script
      "add_test([==[${program}]==] /bin/sh -c [==[echo '${program} could not list its tests: ${reason}'; exit 1]==])\n"
      "set_tests_properties([==[${program}]==] PROPERTIES LABELS [==[${label}]==])\n")
    _vantorel_write_whole("${ctest_file}" "${script}")
    return()
  endif()
  string(REPLACE "\n" ";" lines "${output}")
  set(suites)
  set(current_suite "")
  foreach(line IN LISTS lines)
    # Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam ..."),
    # their tests follow indented ("  Test/1  # GetParam() ...").
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(current_suite "${CMAKE_MATCH_1}")
      if(granularity STREQUAL "suite")
        list(APPEND suites "${current_suite}")
      endif()
    elseif(granularity STREQUAL "test" AND line MATCHES "^  ([^ ]+)")
      list(APPEND suites "${current_suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  # Two programs may hold suites of one name: each test is named after both.
  string(REGEX REPLACE "^test_" "" area "${program}")
  set(script "")
  foreach(entry IN LISTS suites)
    set(name "${area}/${entry}")
    set(filter "${entry}")
    if(granularity STREQUAL "suite")
      set(filter "${entry}.*")
    endif()
    set(held "")
    foreach(pair IN LISTS locks)
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 suite)
      list(GET pair 1 lock)
      string(FIND "${entry}." "${suite}." at)
      if(at EQUAL 0)
        list(APPEND held "${lock}")
      endif()
    endforeach()
    string(APPEND script
      "add_test([==[${name}]==] [==[${binary}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${work_dir}]==] "
      "LABELS [==[${label}]==] TIMEOUT ${timeout} ENVIRONMENT [==[${environment}]==])\n")
    if(held)
      string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES RESOURCE_LOCK [==[${held}]==])\n")
    endif()
    if(cost)
      string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES COST ${cost})\n")
    endif()
  endforeach()
  _vantorel_write_whole("${ctest_file}" "${script}")
endfunction()
