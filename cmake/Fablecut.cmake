# Helpers shared by every folder's CMakeLists.txt.

# fablecut_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels>] [TIMEOUT <s>])
# Builds a GoogleTest executable and registers it with CTest. Every test runs
# with the offscreen Qt platform and, in sanitizer builds, fails on any report.
find_package(GTest REQUIRED)

# A test's TIMEOUT is a guard against a hang, never a verdict on its speed.
# The seconds a test states fit an idle machine; the guard allows
# FABLECUT_TIMEOUT_SCALE times them, so that a run with every core busy, or
# on two cores, ends on the test's own checks. It stops at 50 minutes (or
# the stated seconds, where a test states more), so that a hang still ends
# a run well within a CI job.
set(FABLECUT_TIMEOUT_SCALE 4 CACHE STRING "How many times its stated seconds a test may run before ctest stops it")

# fablecut_guard(<var> <seconds>): <var> is the ctest TIMEOUT of a test
# that states <seconds>.
function(fablecut_guard var seconds)
  math(EXPR guarded "${seconds} * ${FABLECUT_TIMEOUT_SCALE}")
  if(guarded GREATER 3000)
    set(guarded 3000)
  endif()
  if(guarded LESS seconds)
    set(guarded ${seconds})
  endif()
  set(${var} ${guarded} PARENT_SCOPE)
endfunction()

function(fablecut_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} fablecut_test_media GTest::gtest GTest::gtest_main Threads::Threads)
  # The sanitizer build optimises the libraries and programs at -O1; a
  # test's own code is mostly tables and the macros around them, whose
  # optimisation costs more processor time to build than it saves in the
  # run: it is built at -Og, which keeps the warnings that need the flow of
  # the code.
  if(FABLECUT_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -Og)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  target_compile_definitions(${name} PRIVATE
    FABLECUT_BIN_DIR="${FABLECUT_BIN_DIR}"
    FABLECUT_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests-bin"
    FABLECUT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  fablecut_guard(T_TIMEOUT ${T_TIMEOUT})
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "FABLECUT_FIXTURE_CACHE=${FABLECUT_FIXTURE_CACHE}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "${T_LABELS}"
    FIXTURES_REQUIRED fixture_cache)
endfunction()

# fablecut_split_test(<name> PART <part> <filter> <timeout> [PART ...])
# Runs the cases of the test <name> that match each GoogleTest filter as a
# ctest entry of their own, <name>_<part>, so that ctest spreads a long test
# over the cores; each case runs whole in exactly one entry. The entry <name>
# keeps every case no part's filter names.
function(fablecut_split_test name)
  get_test_property(${name} ENVIRONMENT base_env)
  set(taken "")
  set(rest ${ARGN})
  while(rest)
    list(POP_FRONT rest keyword part filter timeout)
    if(NOT keyword STREQUAL "PART" OR NOT timeout)
      message(FATAL_ERROR "fablecut_split_test(${name}): PART <part> <filter> <timeout> expected")
    endif()
    add_test(NAME ${name}_${part} COMMAND ${name})
    fablecut_guard(timeout ${timeout})
    set_tests_properties(${name}_${part} PROPERTIES TIMEOUT ${timeout}
      ENVIRONMENT "${base_env};GTEST_FILTER=${filter}" FIXTURES_REQUIRED fixture_cache)
    if(taken)
      set(taken "${taken}:${filter}")
    else()
      set(taken "${filter}")
    endif()
  endwhile()
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${taken}")
endfunction()
