# cmake -DDIR=<folder> -DACTION=setup|cleanup -P FixtureCache.cmake
# The folder where the processes of one test run share the sources they make
# alike (tests/FixtureCache.h): made empty before the run, removed after it.
if(NOT DIR)
  message(FATAL_ERROR "FixtureCache.cmake: DIR is not given")
endif()
file(REMOVE_RECURSE "${DIR}")
if(ACTION STREQUAL "setup")
  file(MAKE_DIRECTORY "${DIR}")
endif()
