# Helpers that keep each folder's CMakeLists.txt to a list of files and dependencies.

# The standard headers nearly every file includes: parsing them was most of the time
# of most compiles. The first library compiles them once; the others, built with the
# same flags, reuse that (a library with headers of its own, PRECOMPILED, compiles both).
set(TSM_STD_PRECOMPILED <algorithm> <cstdint> <functional> <list> <map> <memory> <mutex> <set> <string> <vector>)

# tsm_library(<name> SOURCES <files...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>]
#             [PRECOMPILED <headers...>])
# One static library per folder of src/; include paths are relative to src/.
function(tsm_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS;PRECOMPILED" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  tsm_precompile(${name} TSM_LIBRARY_PCH "${ARG_PRECOMPILED}" ${TSM_STD_PRECOMPILED})
endfunction()

# The Qt headers most files of the desktop include, precompiled with the standard ones
# once for all its folders (the desktop's tests take the same list).
set(TSM_DESKTOP_PRECOMPILED
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDialogButtonBox> <QFormLayout> <QGridLayout>
  <QGroupBox> <QHBoxLayout> <QHeaderView> <QImage> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QPainter>
  <QPushButton> <QSettings> <QString> <QTableView> <QTimer> <QToolButton> <QTreeView> <QTreeWidget>
  <QVBoxLayout> <QWidget>)

# tsm_desktop_library(<Folder> [DEPS <targets...>] [SOURCES <more files...>])
# A desktop folder's files as one static library, tsm_desktop_<folder in lower case>,
# with Qt's moc; the first one compiles the desktop's precompiled headers, the rest reuse them.
function(tsm_desktop_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  string(TOLOWER ${folder} lower)
  set(name tsm_desktop_${lower})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  tsm_precompile(${name} TSM_DESKTOP_PCH "" ${TSM_DESKTOP_PRECOMPILED} ${TSM_STD_PRECOMPILED})
endfunction()

# tsm_precompile(<target> <owner property> <own headers> <shared headers...>): the target's
# own headers when it has some, else the shared ones, compiled by the first target that
# asks and reused by the rest.
function(tsm_precompile target owner_property own)
  if(own)
    target_precompile_headers(${target} PRIVATE ${own} ${ARGN})
    return()
  endif()
  get_property(owner GLOBAL PROPERTY ${owner_property})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    set_property(GLOBAL PROPERTY ${owner_property} ${target})
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# tsm_test(<name> SOURCES <files...> [DEPS <targets...>] [LABELS <labels...>] [SERIAL <gtest filter>]
#          [TIMEOUT <seconds>] [PRECOMPILED <headers...>])
# A GoogleTest executable whose tests CTest discovers one by one; each runs in a
# process of its own, so what one test does to the process never reaches another.
# SERIAL: the tests of that filter compare rates measured on this machine and run
# with nothing else beside them.
function(tsm_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SERIAL" "SOURCES;DEPS;LABELS;PRECOMPILED" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  # Also when a test program runs by hand, outside CTest (see support/SourceDir.h).
  target_compile_definitions(${name} PRIVATE TSM_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tsm_testsupport GTest::gmock GTest::gtest_main)
  # The tests' own code needs no more than -O1 (the code under test keeps its level),
  # and compiles in about two thirds of the time.
  target_compile_options(${name} PRIVATE -O1)
  tsm_precompile(${name} TSM_TEST_PCH "${ARG_PRECOMPILED}" ${TSM_STD_PRECOMPILED} <gtest/gtest.h>)
  # One variable only: a list would be split on its way through the discovery script.
  # The time zone is set by the test environment every test program links.
  set(properties TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "TSM_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_SERIAL)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_SERIAL}" PROPERTIES ${properties})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_SERIAL}"
      PROPERTIES ${properties} RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()

# tsm_test_folder(<name> [SOURCES <more files...>] [DEPS ...] [LABELS ...] [SERIAL ...] [TIMEOUT ...]
#                 [PRECOMPILED ...])
# One test program of every *Test.cpp of the calling folder, and the files given:
# a program per folder links our static libraries once rather than once per file.
function(tsm_test_folder name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SERIAL" "SOURCES;DEPS;LABELS;PRECOMPILED" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  set(options)
  foreach(option TIMEOUT SERIAL)
    if(ARG_${option})
      list(APPEND options ${option} ${ARG_${option}})
    endif()
  endforeach()
  tsm_test(${name} SOURCES ${tests} ${ARG_SOURCES} DEPS ${ARG_DEPS} LABELS ${ARG_LABELS}
    PRECOMPILED ${ARG_PRECOMPILED} ${options})
endfunction()
