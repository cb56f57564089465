# Lists the cases of one test program (--gtest_list_tests) and writes the
# CTest script that runs them.  Run after each build of the program
# (project_test in tests/CMakeLists.txt) with -D settings=FILE, a script that
# sets:
#   program      the test program
#   executor     the command put before it (env VAR=value ...), or empty
#   prefix       text put before every test's name
#   properties   the test properties of every entry (name value ...)
#   each_case    TRUE: every case is an entry of its own
#   costed_file  the names of the tests with a line in tests/costs, one a line
#   list_name    the variable that lists the program's entries
#   out          the CTest script written
#   working_dir  the folder the tests run in
#
# A case runs as an entry of its own (named as the case: SUITE.CASE, a
# parameter's value after it) when it has a cost line, when it is a death
# test, when it is disabled, or when the program asks for it (each_case).
# The program's other cases run together, in one process, as the entry named
# after the program: a process of a sanitized test program takes about 0.13 s
# to start and to check its leaks at the end, and a thousand small cases
# spent more time on that than on their own work.  A failed case fails that
# entry, and its output names the case; a skipped case passes with the rest.
cmake_minimum_required(VERSION 3.25)
include(${settings})

# The program's listing of its cases, those of the filter given if any.
function(list_cases out_var)
  execute_process(
    COMMAND ${executor} "${program}" --gtest_list_tests ${ARGN}
    WORKING_DIRECTORY "${working_dir}"
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests ${ARGN}: ${result}\n${listing}")
  endif()
  set(${out_var} "${listing}" PARENT_SCOPE)
endfunction()

list_cases(listing)

set(costed "")
if(EXISTS "${costed_file}")
  file(STRINGS "${costed_file}" costed)
endif()

# A value as a bracket argument of the script written.
function(bracketed value out_var)
  set(${out_var} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

set(script "")
set(entries "")
set(alone "")
set(property_args "")
foreach(p IN LISTS properties)
  bracketed("${p}" q)
  string(APPEND property_args " ${q}")
endforeach()
set(command_args "")
foreach(c IN LISTS executor)
  bracketed("${c}" q)
  string(APPEND command_args " ${q}")
endforeach()
bracketed("${program}" q)
string(APPEND command_args " ${q}")
bracketed("${working_dir}" wd)

# A test's name may hold ';' (a parameter's value): keep it out of the lists.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(grouped_cases 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES "gtest_main\\.cc")
    continue()
  endif()
  if(NOT line MATCHES "^  ")
    # A suite: "Name." with a type parameter's comment after it, if any.
    string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
    continue()
  endif()
  string(STRIP "${line}" case_line)
  string(REGEX REPLACE " +#.*" "" case "${case_line}")
  set(name "${prefix}${suite}.${case_line}")
  string(REGEX REPLACE "  # .*$" "" plain_name "${name}")
  set(disabled FALSE)
  if(suite MATCHES "^DISABLED_|/DISABLED_" OR case MATCHES "^DISABLED_")
    set(disabled TRUE)
  endif()
  list(FIND costed "${plain_name}" at)
  if(NOT each_case AND NOT disabled AND at EQUAL -1 AND NOT suite MATCHES "DeathTest$")
    math(EXPR grouped_cases "${grouped_cases} + 1")
    continue()
  endif()
  list(APPEND alone "${suite}.${case}")
  bracketed("${name}" n)
  bracketed("--gtest_filter=${suite}.${case}" f)
  string(APPEND script "add_test(${n}${command_args} ${f} --gtest_also_run_disabled_tests)\n")
  string(APPEND script "set_tests_properties(${n} PROPERTIES WORKING_DIRECTORY ${wd} "
                       "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]${property_args})\n")
  if(disabled)
    string(APPEND script "set_tests_properties(${n} PROPERTIES DISABLED TRUE)\n")
  endif()
  string(REPLACE ";" "\\;" listed "${name}")
  list(APPEND entries "${listed}")
endforeach()

if(grouped_cases GREATER 0)
  get_filename_component(group "${program}" NAME)
  set(group "${prefix}${group}")
  set(filter "*")
  if(alone)
    list(JOIN alone ":" excluded)
    set(filter "-${excluded}")
  endif()
  # The filter must select exactly the cases left for the group: a name the
  # filter reads otherwise (a parameter's value with a '-' or a '*') would
  # leave a case unrun or run it twice.
  list_cases(selected "--gtest_filter=${filter}")
  string(REGEX MATCHALL "\n  [^\n]*" selected_cases "${selected}")
  list(LENGTH selected_cases selected_count)
  if(NOT selected_count EQUAL grouped_cases)
    message(FATAL_ERROR "${program}: the filter of its other cases selects ${selected_count} of ${grouped_cases}")
  endif()
  bracketed("${group}" n)
  bracketed("--gtest_filter=${filter}" f)
  string(APPEND script "add_test(${n}${command_args} ${f})\n")
  string(APPEND script "set_tests_properties(${n} PROPERTIES WORKING_DIRECTORY ${wd}${property_args})\n")
  list(APPEND entries "${group}")
endif()

set(listed "")
foreach(e IN LISTS entries)
  bracketed("${e}" q)
  string(APPEND listed " ${q}")
endforeach()
string(APPEND script "set(${list_name}${listed})\n")
file(WRITE "${out}" "${script}")
