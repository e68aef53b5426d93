# The IFO reader's fuzz target: built with clang's libFuzzer under the address and
# undefined-behaviour sanitizers beside the normal build, whatever compiler that
# uses, and run by CTest for a short while (TSM_FUZZ_SECONDS). Left out where
# clang or its fuzzer runtime is missing.
set(TSM_FUZZ_SECONDS 30 CACHE STRING "How long CTest runs each fuzz target")
find_program(TSM_CLANGXX NAMES clang++ clang++-14)
if(NOT TSM_CLANGXX)
  message(STATUS "No clang++: the IFO fuzz test is left out")
  return()
endif()

set(fuzz_flags -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
set(fuzz_probe ${CMAKE_CURRENT_BINARY_DIR}/fuzz-probe)
file(WRITE ${fuzz_probe}.cpp
  "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
execute_process(COMMAND ${TSM_CLANGXX} ${fuzz_flags} ${fuzz_probe}.cpp -o ${fuzz_probe}
  RESULT_VARIABLE fuzz_probe_result OUTPUT_QUIET ERROR_QUIET)
if(NOT fuzz_probe_result EQUAL 0)
  message(STATUS "clang++ cannot link libFuzzer: the IFO fuzz test is left out")
  return()
endif()

set(fuzz_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/IFOFuzz.cpp
  ${PROJECT_SOURCE_DIR}/src/core/Analysis/DVD.cpp
  ${PROJECT_SOURCE_DIR}/src/core/Analysis/DVDFiles.cpp
  ${PROJECT_SOURCE_DIR}/src/core/Analysis/DVDMovie.cpp
  ${PROJECT_SOURCE_DIR}/src/core/Analysis/DVDTitle.cpp
  ${PROJECT_SOURCE_DIR}/src/core/Analysis/IFO.cpp
  ${PROJECT_SOURCE_DIR}/src/core/Analysis/IFODecode.cpp
  ${PROJECT_SOURCE_DIR}/src/core/Analysis/IFOValues.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/runtime/StringUtil.cpp)
set(fuzz_target ${CMAKE_CURRENT_BINARY_DIR}/ifo_fuzzer)
add_custom_command(OUTPUT ${fuzz_target}
  COMMAND ${TSM_CLANGXX} ${fuzz_flags} -MD -MF ${fuzz_target}.d
          -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/tests
          -DTSM_ANALYSIS_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures"
          ${fuzz_sources} -o ${fuzz_target}
  DEPENDS ${fuzz_sources}
  DEPFILE ${fuzz_target}.d
  COMMENT "Building the IFO fuzz target with clang and libFuzzer"
  VERBATIM)
add_custom_target(fuzz_ifo ALL DEPENDS ${fuzz_target})

add_test(NAME fuzz_ifo
  COMMAND ${fuzz_target} -max_total_time=${TSM_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=65536
          -print_final_stats=1 ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus)
set_tests_properties(fuzz_ifo PROPERTIES LABELS fuzz TIMEOUT 600)
