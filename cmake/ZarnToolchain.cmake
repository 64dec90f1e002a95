# Compiler settings shared by every target of the tree.

# The simulation must give bit-identical results on every machine and build: no fused multiply-add
# contraction, no fast-math, no tuning for the build machine's processor.
add_compile_options(-ffp-contract=off -fno-fast-math)

if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  # Sanitizer builds run the whole test suite; -O1 keeps them quick enough.
  add_compile_options(-O1 -g -fno-omit-frame-pointer)
endif()

if(ZARN_SANITIZE)
  string(REPLACE "," ";" zarn_sanitizers "${ZARN_SANITIZE}")
  foreach(sanitizer IN LISTS zarn_sanitizers)
    add_compile_options(-fsanitize=${sanitizer})
    add_link_options(-fsanitize=${sanitizer})
  endforeach()
  add_compile_options(-fno-sanitize-recover=undefined)
endif()

if(ZARN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZARN_FUZZ needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # libstdc++ 12 hides std::expected unless the compiler announces C++20 concepts in full. Clang 16
  # implements everything <expected> relies on (conditionally trivial special members) but still
  # announces the older value, so announce the complete one.
  add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L)
endif()
