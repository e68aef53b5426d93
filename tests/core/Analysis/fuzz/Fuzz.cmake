# The IFO reader's fuzz target (see cmake/TsmFuzz.cmake).
tsm_fuzz_target(ifo
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/IFOFuzz.cpp
    ${PROJECT_SOURCE_DIR}/src/core/Analysis/DVD.cpp
    ${PROJECT_SOURCE_DIR}/src/core/Analysis/DVDFiles.cpp
    ${PROJECT_SOURCE_DIR}/src/core/Analysis/DVDMovie.cpp
    ${PROJECT_SOURCE_DIR}/src/core/Analysis/DVDTitle.cpp
    ${PROJECT_SOURCE_DIR}/src/core/Analysis/IFO.cpp
    ${PROJECT_SOURCE_DIR}/src/core/Analysis/IFODecode.cpp
    ${PROJECT_SOURCE_DIR}/src/core/Analysis/IFOValues.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/runtime/StringUtil.cpp
  DEFINES TSM_ANALYSIS_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures")
