# Helpers shared by every folder's CMakeLists.txt.

# fablecut_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels>] [TIMEOUT <s>])
# Builds a GoogleTest executable and registers it with CTest. Every test runs
# with the offscreen Qt platform and, in sanitizer builds, fails on any report.
# A test labelled "waits" takes one of ctest's slots instead of
# FABLECUT_TEST_PROCESSORS (below).
find_package(GTest REQUIRED)

# The test programs link with LLVM's linker where it is installed: a
# sanitizer-built test program links in under half the processor time of
# the system linker's, and the suite links about 160 of them.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld FABLECUT_TESTS_LINK_LLD)

# A test's TIMEOUT is a guard against a hang, never a verdict on its speed.
# The seconds a test states fit an idle machine; the guard allows
# FABLECUT_TIMEOUT_SCALE times them, so that a run with every core busy, or
# on two cores, ends on the test's own checks. It stops at 50 minutes (or
# the stated seconds, where a test states more), so that a hang still ends
# a run well within a CI job.
set(FABLECUT_TIMEOUT_SCALE 4 CACHE STRING "How many times its stated seconds a test may run before ctest stops it")

# ctest -j<n> runs entries in <n> slots, each entry taking its PROCESSORS of
# them. The suite's command gives ctest two slots a core and every entry
# FABLECUT_TEST_PROCESSORS of them, so the entries that compute run one a
# core. An entry that mostly waits (a player playing in real time, the
# uploader talking to its local server, a page waiting on its polls) is
# labelled "waits" and takes one slot: two of them run where one that
# computes would.
set(FABLECUT_TEST_PROCESSORS 2)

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

# _fablecut_test_compile(<target>): how a test program's own sources
# compile; the targets that make the test programs' precompiled headers
# compile so too.
function(_fablecut_test_compile target)
  # The sanitizer build optimises the libraries and programs at -O1; a
  # test's own code is mostly tables and the macros around them, whose
  # optimisation costs more processor time to build than it saves in the
  # run: it is built at -Og, which keeps the warnings that need the flow of
  # the code.
  if(FABLECUT_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -Og)
  endif()
  target_compile_definitions(${target} PRIVATE
    FABLECUT_BIN_DIR="${FABLECUT_BIN_DIR}"
    FABLECUT_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests-bin"
    FABLECUT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(FABLECUT_PCH)
    # A precompiled header serves only the compiles whose macros agree with
    # those it was made with, where its headers look at them (the system's
    # look for position independent code and threads): every test program
    # compiles as the libraries Qt links with do.
    target_compile_options(${target} PRIVATE -fPIC -pthread)
  endif()
endfunction()

# The precompiled headers of the test programs (FABLECUT_PCH), each made once:
# fablecut_test_pch of tests/TestPrecompiled.h (the standard library, the
# system, GoogleTest and FFmpeg) for the programs that don't compile with
# Qt, fablecut_test_pch_qt of tests/TestPrecompiledQt.h (that and Qt's
# widgets and test library) for those that do. Qt's headers in the first
# would cost each of its programs more time to load than they save.
function(_fablecut_test_pch name header)
  set(anchor ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "")
  endif()
  add_library(${name} OBJECT ${anchor})
  target_link_libraries(${name} PRIVATE GTest::gtest Threads::Threads PkgConfig::FFMPEG ${ARGN})
  _fablecut_test_compile(${name})
  target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/${header})
endfunction()

function(fablecut_test_pch)
  if(NOT FABLECUT_PCH)
    return()
  endif()
  _fablecut_test_pch(fablecut_test_pch TestPrecompiled.h)
  _fablecut_test_pch(fablecut_test_pch_qt TestPrecompiledQt.h ${FABLECUT_TEST_PCH_QT})
endfunction()
# Qt's test header includes the parts of each module linked (QT_GUI_LIB,
# QT_WIDGETS_LIB, QT_NETWORK_LIB ...): the programs that use the Qt header
# compile with every module's macros, those of the modules any test links.
set(FABLECUT_TEST_PCH_QT Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::OpenGL Qt5::Multimedia Qt5::DBus
  Qt5::Test)

# _fablecut_compiles_with_qt(<target> <var>): whether <target> compiles with
# Qt's headers, through what it links or what those link publicly.
function(_fablecut_compiles_with_qt target var)
  set(seen "")
  get_target_property(todo ${target} LINK_LIBRARIES)
  set(found FALSE)
  while(todo)
    list(POP_FRONT todo lib)
    if(lib MATCHES "^Qt5::")
      set(found TRUE)
      break()
    endif()
    if(lib IN_LIST seen OR lib MATCHES "^\\$<" OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND todo ${more})
    endif()
  endwhile()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# fablecut_test_precompiled_headers(): gives each test program the
# precompiled header that fits it. Called once every folder is added, when
# what each test links is known.
function(fablecut_test_precompiled_headers)
  if(NOT FABLECUT_PCH OR NOT TARGET fablecut_test_pch)
    return()
  endif()
  get_property(tests GLOBAL PROPERTY FABLECUT_TEST_PROGRAMS)
  foreach(name IN LISTS tests)
    _fablecut_compiles_with_qt(${name} qt)
    if(qt)
      foreach(module IN LISTS FABLECUT_TEST_PCH_QT)
        target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
      endforeach()
      target_precompile_headers(${name} REUSE_FROM fablecut_test_pch_qt)
    else()
      target_precompile_headers(${name} REUSE_FROM fablecut_test_pch)
    endif()
  endforeach()
endfunction()

function(fablecut_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} fablecut_test_media GTest::gtest GTest::gtest_main Threads::Threads)
  if(FABLECUT_TESTS_LINK_LLD)
    target_link_options(${name} PRIVATE -fuse-ld=lld)
  endif()
  _fablecut_test_compile(${name})
  # The faults a test gives the workers it starts (WorkerFaults.h).
  add_dependencies(${name} worker_fault_shim)
  set_property(GLOBAL APPEND PROPERTY FABLECUT_TEST_PROGRAMS ${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  fablecut_guard(T_TIMEOUT ${T_TIMEOUT})
  set(processors ${FABLECUT_TEST_PROCESSORS})
  if("waits" IN_LIST T_LABELS)
    set(processors 1)
  endif()
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "FABLECUT_FIXTURE_CACHE=${FABLECUT_FIXTURE_CACHE}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "${T_LABELS}"
    PROCESSORS ${processors} FIXTURES_REQUIRED fixture_cache)
endfunction()

# fablecut_split_test(<name> PART <part> <filter> <timeout> [PART ...])
# Runs the cases of the test <name> that match each GoogleTest filter as a
# ctest entry of their own, <name>_<part>, so that ctest spreads a long test
# over the cores; each case runs whole in exactly one entry. The entry <name>
# keeps every case no part's filter names. Each part takes the slots and
# labels of <name>.
function(fablecut_split_test name)
  get_test_property(${name} ENVIRONMENT base_env)
  get_test_property(${name} PROCESSORS processors)
  get_test_property(${name} LABELS labels)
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
      ENVIRONMENT "${base_env};GTEST_FILTER=${filter}" PROCESSORS ${processors} LABELS "${labels}"
      FIXTURES_REQUIRED fixture_cache)
    if(taken)
      set(taken "${taken}:${filter}")
    else()
      set(taken "${filter}")
    endif()
  endwhile()
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${taken}")
endfunction()

# fablecut_table_parts(<name> <count>)
# Runs the test <name>, whose case loops over the rows of a table, as <count>
# ctest entries side by side, each its share of the rows (tests/TablePart.h):
# <name> the first part, <name>_<i> the i-th (i from 1), each with the
# TIMEOUT, slots and labels of <name>.
function(fablecut_table_parts name count)
  get_test_property(${name} ENVIRONMENT base_env)
  get_test_property(${name} TIMEOUT timeout)
  get_test_property(${name} PROCESSORS processors)
  get_test_property(${name} LABELS labels)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "FABLECUT_TABLE_PART=0/${count}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE 1 ${last})
    add_test(NAME ${name}_${i} COMMAND ${name})
    set_tests_properties(${name}_${i} PROPERTIES TIMEOUT ${timeout}
      ENVIRONMENT "${base_env};FABLECUT_TABLE_PART=${i}/${count}" PROCESSORS ${processors} LABELS "${labels}"
      FIXTURES_REQUIRED fixture_cache)
  endforeach()
endfunction()

# fablecut_qt_generators_where_needed()
# Turns on Qt's moc, uic and rcc steps (AUTOMOC, AUTOUIC, AUTORCC) only for
# the targets whose files ask for them: each such step is a process per
# target at build time and a generated source to compile, and the step waits
# for every library the target links. A target needs moc when one of its
# sources, or a header beside one of them with the same name, declares
# Q_OBJECT, Q_GADGET or Q_NAMESPACE or includes a moc file; uic when it lists
# a form, includes a "ui_" header or names where forms are found; rcc when it
# lists a resource file. Called once every folder is added, so it covers every
# target, those added later included.
function(fablecut_qt_generators_where_needed)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        _fablecut_qt_generators_of(${target})
      endif()
    endforeach()
  endwhile()
endfunction()

function(_fablecut_qt_generators_of target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(uic_paths ${target} AUTOUIC_SEARCH_PATHS)
  set(moc OFF)
  set(uic OFF)
  set(rcc OFF)
  if(uic_paths)
    set(uic ON)
  endif()
  set(scan "")
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_filename_component(ext ${path} LAST_EXT)
    if(ext STREQUAL ".ui")
      set(uic ON)
    elseif(ext STREQUAL ".qrc")
      set(rcc ON)
    elseif(ext MATCHES "^\\.(c|cc|cpp|cxx|h|hh|hpp|hxx)$")
      list(APPEND scan ${path})
      get_filename_component(stem ${path} NAME_WLE)
      get_filename_component(folder ${path} DIRECTORY)
      foreach(header_ext .h .hh .hpp .hxx)
        foreach(header ${folder}/${stem}${header_ext} ${folder}/${stem}_p${header_ext})
          if(EXISTS ${header})
            list(APPEND scan ${header})
          endif()
        endforeach()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES scan)
  foreach(file IN LISTS scan)
    if(moc AND uic)
      break()
    endif()
    if(NOT EXISTS ${file})
      continue()
    endif()
    file(STRINGS ${file} lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#[ \t]*include[ \t]*[\"<](moc_|ui_)|\\.moc[\">]")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*[\"<]ui_")
        set(uic ON)
      else()
        set(moc ON)
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${moc} AUTOUIC ${uic} AUTORCC ${rcc})
endfunction()

# fablecut_unity_groups()
# Compiles the sources of every target of the program's folders (not the
# tests' or the benches') in unity groups of up to eight: each group is one
# translation unit, so the headers its sources share (Qt's, FFmpeg's, the
# standard library's) are read and their inline code compiled once, not once
# per source. Only sources that can't change each other's meaning share a
# group (cmake/unity_groups.py): none names what another keeps to itself,
# defines a macro or makes other using-directives or -declarations. Called
# once every folder is added.
function(fablecut_unity_groups)
  if(NOT FABLECUT_UNITY_BUILD OR CMAKE_VERSION VERSION_LESS 3.18)
    return()
  endif()
  find_package(Python3 COMPONENTS Interpreter QUIET)
  find_program(FABLECUT_CTAGS ctags)
  if(NOT Python3_Interpreter_FOUND OR NOT FABLECUT_CTAGS)
    return()
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py)
  set(list_file ${CMAKE_BINARY_DIR}/unity-sources.txt)
  set(lines "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
      if(NOT subdir MATCHES "^${CMAKE_SOURCE_DIR}/(tests|bench)(/|$)")
        list(APPEND dirs ${subdir})
      endif()
    endforeach()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      foreach(source IN LISTS sources)
        if(source MATCHES "\\.(cpp|cc|cxx)$" AND NOT source MATCHES "^\\$<")
          get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
          string(APPEND lines "${target};${path}\n")
        endif()
      endforeach()
    endforeach()
  endwhile()
  file(WRITE ${list_file} "${lines}")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py 8 ${list_file}
    OUTPUT_VARIABLE grouped RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(WARNING "unity groups not made (${status}): every source compiles alone")
    return()
  endif()
  string(REPLACE "\n" ";" grouped "${grouped}")
  foreach(line IN LISTS grouped)
    if(NOT line MATCHES "^([^|]+)[|]([0-9]+)[|](.+)$")
      continue()
    endif()
    set(target ${CMAKE_MATCH_1})
    set_property(SOURCE ${CMAKE_MATCH_3} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP ${target}_${CMAKE_MATCH_2})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endforeach()
endfunction()

# fablecut_precompile(<target> <header>): the sources of <target> read
# <header> (a path from the top folder) compiled once, into the target's own
# precompiled header (FABLECUT_PCH): for a library of many compiles, where
# reading those headers in every one of them costs more than making it.
function(fablecut_precompile target header)
  if(FABLECUT_PCH AND TARGET ${target})
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/${header})
  endif()
endfunction()
