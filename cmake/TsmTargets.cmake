# Helpers that keep each folder's CMakeLists.txt to a list of files and dependencies.

# tsm_library(<name> SOURCES <files...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# One static library per folder of src/; include paths are relative to src/.
function(tsm_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# tsm_test(<name> SOURCES <files...> [DEPS <targets...>] [LABELS <labels...>] [SERIAL])
# A GoogleTest executable whose tests CTest discovers one by one. SERIAL: tests
# that compare rates measured on this machine run with nothing else beside them.
function(tsm_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  # Also when a test program runs by hand, outside CTest (see support/SourceDir.h).
  target_compile_definitions(${name} PRIVATE TSM_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tsm_testsupport GTest::gmock GTest::gtest_main)
  # One variable only: a list would be split on its way through the discovery script.
  # The time zone is set by the test environment every test program links.
  set(properties TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "TSM_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
