# Small helpers that keep each folder's CMakeLists.txt a few lines long.

# Warnings for the project's own code only.
function(wirecore_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# wirecore_component(NAME DEPS <targets...>)
# One static library per component, exported as wirecore::NAME. Its folders
# add their sources with wirecore_sources().
function(wirecore_component name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_library(wirecore_${name} STATIC)
  add_library(wirecore::${name} ALIAS wirecore_${name})
  set_target_properties(wirecore_${name} PROPERTIES EXPORT_NAME ${name} OUTPUT_NAME wirecore_${name})
  target_include_directories(wirecore_${name} PUBLIC
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>" "$<INSTALL_INTERFACE:include>")
  target_link_libraries(wirecore_${name} PUBLIC ${ARG_DEPS})
  # The public headers need C++20, so every user of the target gets it too.
  target_compile_features(wirecore_${name} PUBLIC cxx_std_20)
  wirecore_warnings(wirecore_${name})
endfunction()

# wirecore_sources(COMPONENT SOURCES <...> POSIX <...> WINDOWS <...> TESTS <...>
#                  TEST_POSIX <...> TEST_WINDOWS <...> LINK <...>)
# Adds one folder's files to its component; the per-OS files are picked here,
# never by #ifdef chains in shared code.
function(wirecore_sources component)
  cmake_parse_arguments(ARG "" ""
    "SOURCES;POSIX;WINDOWS;TESTS;TEST_POSIX;TEST_WINDOWS;LINK" ${ARGN})
  set(srcs ${ARG_SOURCES})
  set(tests ${ARG_TESTS})
  if(WIN32)
    list(APPEND srcs ${ARG_WINDOWS})
    list(APPEND tests ${ARG_TEST_WINDOWS})
  else()
    list(APPEND srcs ${ARG_POSIX})
    list(APPEND tests ${ARG_TEST_POSIX})
  endif()
  target_sources(wirecore_${component} PRIVATE ${srcs})
  if(ARG_LINK)
    target_link_libraries(wirecore_${component} PUBLIC ${ARG_LINK})
  endif()
  if(WIRECORE_BUILD_TESTS AND tests)
    # One gtest executable per component, made by its first folder with tests.
    set(test_target wirecore_${component}_test)
    if(NOT TARGET ${test_target})
      add_executable(${test_target})
      target_link_libraries(${test_target} PRIVATE wirecore_${component} GTest::gmock GTest::gtest_main)
      wirecore_warnings(${test_target})
    endif()
    target_sources(${test_target} PRIVATE ${tests})
  endif()
endfunction()

# Registers a component's test executable with CTest, once all its folders
# have added their tests.
function(wirecore_discover_tests component)
  if(WIRECORE_BUILD_TESTS AND TARGET wirecore_${component}_test)
    gtest_discover_tests(wirecore_${component}_test
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# wirecore_own_test_program(COMPONENT NAME <sources...>)
# A test program of its own, for a test that needs a process in which no
# other test has run (one that sees process-wide state before its first
# use). Registered with CTest like the component's tests.
function(wirecore_own_test_program component name)
  if(WIRECORE_BUILD_TESTS)
    set(target wirecore_${name})
    add_executable(${target} ${ARGN})
    target_link_libraries(${target} PRIVATE wirecore_${component} GTest::gtest_main)
    wirecore_warnings(${target})
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# wirecore_list_program(<list> <target>)
# Notes a program on one of the lists that scripts/test runs: "benchmarks"
# (each smoke-run briefly) or "fuzzers" (each fuzzed for a while).
function(wirecore_list_program list target)
  set_property(GLOBAL APPEND PROPERTY WIRECORE_PROGRAMS_${list} ${target})
endfunction()

# Writes <build>/benchmarks.txt and <build>/fuzzers.txt, one "<target> <path>"
# a line (empty when the build has none), for scripts/test to read.
function(wirecore_write_program_lists)
  foreach(list benchmarks fuzzers)
    get_property(targets GLOBAL PROPERTY WIRECORE_PROGRAMS_${list})
    set(content "")
    foreach(target IN LISTS targets)
      string(APPEND content "${target} $<TARGET_FILE:${target}>\n")
    endforeach()
    file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/${list}.txt" CONTENT "${content}")
  endforeach()
endfunction()
