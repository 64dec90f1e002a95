# Helpers that give every library, test and tool of the tree the same shape:
#   libs/<name>/include/<name>/*.hpp   public headers, one per module
#   libs/<name>/src/*.cpp              implementation
#   libs/<name>/tests/*.cpp            GoogleTest cases
#   libs/<name>/testing/               fixture writers shared by tests, benchmarks and fuzz seeds

function(zarn_warnings target)
  # Designated initializers leave members at their defaults on purpose; GCC 12 warns about that under -Wextra.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    # GCC 12's flow-based buffer warnings misfire inside libstdc++'s vector and string code once
    # inlined at -O2. The sanitizer build (./dev test) checks the same accesses for real.
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow
                                             -Wno-stringop-overread)
  endif()
  if(ZARN_WERROR AND NOT ZARN_FUZZ)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zarn_library(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [INCLUDE_DIR dir])
function(zarn_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_DIR" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_INCLUDE_DIR)
    set(ARG_INCLUDE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/include")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${ARG_INCLUDE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  zarn_warnings(${name})
endfunction()

# zarn_tests(<name> SOURCES ... DEPS ...): one GoogleTest executable whose cases CTest runs one by one.
function(zarn_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ZARN_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  zarn_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 900 ENVIRONMENT "ZARN_TEST=1")
endfunction()

# zarn_benchmark(<name> SOURCES ... DEPS ...): a Google Benchmark executable, run by ./dev bench.
function(zarn_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ZARN_FUZZ)
    return()
  endif()
  add_executable(zarn-bench-${name} ${ARG_SOURCES})
  target_link_libraries(zarn-bench-${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(zarn-bench-${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  zarn_warnings(zarn-bench-${name})
endfunction()

# zarn_fuzz_target(<name> SOURCES ... DEPS ...): a libFuzzer target, built only in the fuzz build.
# Its seed corpus is written by zarn-fuzz-seeds into a folder of the same name.
function(zarn_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ZARN_FUZZ)
    return()
  endif()
  add_executable(fuzz-${name} ${ARG_SOURCES})
  target_link_libraries(fuzz-${name} PRIVATE ${ARG_DEPS})
  target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz-${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  zarn_warnings(fuzz-${name})
endfunction()

# zarn_add_subdirectories(<folder>): adds every folder directly below <folder> that has a
# CMakeLists.txt, in name order; new folders are picked up at the next build.
function(zarn_add_subdirectories parent)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true "${parent}/*")
  list(SORT children)
  foreach(dir IN LISTS children)
    if(EXISTS "${dir}/CMakeLists.txt")
      add_subdirectory("${dir}")
    endif()
  endforeach()
endfunction()
