# Fuzz targets: built with clang's libFuzzer under the address and undefined-behaviour
# sanitizers beside the normal build, whatever compiler that uses. CTest replays each
# target's seed folder and then runs a fixed number of inputs from a fixed random seed
# (TSM_FUZZ_RUNS, TSM_FUZZ_SEED) in a fresh scratch corpus: the same commit gets the same
# verdict on any machine, however loaded. Longer random runs are run by hand (README).
# Left out where clang or its fuzzer runtime is missing.
set(TSM_FUZZ_RUNS 10000 CACHE STRING "How many inputs CTest runs each fuzz target on, after its seeds")
set(TSM_FUZZ_SEED 1 CACHE STRING "libFuzzer's random seed in CTest's runs")

function(tsm_fuzz_available out)
  # They run under both sanitizers in every build: a sanitizer build does not build them again.
  if(TSM_SANITIZE)
    set(${out} FALSE PARENT_SCOPE)
    return()
  endif()
  get_property(checked GLOBAL PROPERTY TSM_FUZZ_CHECKED)
  if(NOT checked)
    set_property(GLOBAL PROPERTY TSM_FUZZ_CHECKED TRUE)
    find_program(TSM_CLANGXX NAMES clang++ clang++-14)
    set(works FALSE)
    if(TSM_CLANGXX)
      set(probe ${CMAKE_BINARY_DIR}/fuzz-probe)
      file(WRITE ${probe}.cpp
        "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
      execute_process(COMMAND ${TSM_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe}.cpp -o ${probe}
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
      if(result EQUAL 0)
        set(works TRUE)
      endif()
    endif()
    if(NOT works)
      message(STATUS "clang++ with libFuzzer not found: fuzz tests are left out")
    endif()
    set_property(GLOBAL PROPERTY TSM_FUZZ_WORKS ${works})
  endif()
  get_property(works GLOBAL PROPERTY TSM_FUZZ_WORKS)
  set(${out} ${works} PARENT_SCOPE)
endfunction()

# tsm_fuzz_target(<name> SOURCES <files...> [DEFINES <defs...>] [LIBS <flags...>] [MAX_LEN <bytes>]
#                 [SEEDS <folder>])
# Builds <name>_fuzzer and the CTest test fuzz_<name> (label "fuzz"). SEEDS names a folder
# of inputs the fuzzer starts from, well-formed ones and those that once failed (it is
# read, never written). The test's scratch corpus is a new folder of its own under $TMPDIR,
# removed when it ends, so that no earlier run changes the next and two runs of one build
# side by side never share it; a failing input is left in fuzz-artifacts-<name>/ of the
# build folder.
function(tsm_fuzz_target name)
  cmake_parse_arguments(ARG "" "MAX_LEN;SEEDS" "SOURCES;DEFINES;LIBS" ${ARGN})
  tsm_fuzz_available(works)
  if(NOT works)
    return()
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 65536)
  endif()
  set(defines)
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND defines -D${define})
  endforeach()
  set(target ${CMAKE_CURRENT_BINARY_DIR}/${name}_fuzzer)
  add_custom_command(OUTPUT ${target}
    COMMAND ${TSM_CLANGXX} -std=c++20 -gline-tables-only -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -MD -MF ${target}.d -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/tests ${defines}
            ${ARG_SOURCES} ${ARG_LIBS} -o ${target}
    DEPENDS ${ARG_SOURCES}
    DEPFILE ${target}.d
    COMMENT "Building the ${name} fuzz target with clang and libFuzzer"
    VERBATIM)
  add_custom_target(fuzz_${name} ALL DEPENDS ${target})
  set(artifacts ${CMAKE_CURRENT_BINARY_DIR}/fuzz-artifacts-${name}/)
  # The same inputs on every run: -use_cmp=0, since the comparisons libFuzzer would learn from
  # include those of its own threads and interceptors, which differ from run to run; -reload=0,
  # since re-reading the corpus goes by the clock. -timeout is per input and far above any
  # input's time, so a slow, loaded machine does not change the verdict either.
  # $0: the artifacts folder; $1: the seeds folder or nothing; then the fuzzer and its options.
  add_test(NAME fuzz_${name}
    COMMAND /bin/sh -c "corpus=$(mktemp -d \"\${TMPDIR:-/tmp}/fuzz-corpus-${name}.XXXXXX\") || exit 1; mkdir -p \"$0\"; seeds=$1; shift; \"$@\" \"$corpus\" $seeds; status=$?; rm -rf \"$corpus\"; exit $status"
            ${artifacts} "${ARG_SEEDS}"
            ${target} -seed=${TSM_FUZZ_SEED} -runs=${TSM_FUZZ_RUNS} -use_cmp=0 -reload=0 -timeout=60 -rss_limit_mb=2048
            -max_len=${ARG_MAX_LEN} -print_final_stats=1 -artifact_prefix=${artifacts})
  # Among the longest tests: started among the first on a clean build, not last.
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 600 COST 100)
endfunction()
