# Common settings for the project's own targets.

# The build's version, compiled into every program (no version resources outside Windows).
set(OLNK5_VERSION_STRING "${PROJECT_VERSION}.0")

function(olnk5_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(WIN32)
    # The Win32 API behind core/shell/Platform, in its wide-character form.
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  endif()
  target_compile_definitions(${target} PRIVATE
    QT_DISABLE_DEPRECATED_UP_TO=0x050F00
    OLNK5_VERSION_STRING="${OLNK5_VERSION_STRING}")
endfunction()

# olnk5_add_test(NAME name SOURCES ... LIBS ... [MARIADB] [WIDGETS] [TIMEOUT s]
#                [SPLIT suffix=function,function ...])
# A Qt Test executable registered with CTest. MARIADB ties it to the test run's
# private MariaDB server (started once per ctest run, stopped at its end).
# SPLIT splits a long program whose test functions (or data rows: function:tag)
# are independent of each other into entries that ctest -j runs side by side:
# name_suffix runs the ones named, name all the others
# (tests/support/run-test-functions.sh); every entry has the same environment,
# fixtures and time-out. The program stays one entry where there is no bash
# (Windows).
function(olnk5_add_test)
  cmake_parse_arguments(T "MARIADB;WIDGETS" "NAME;TIMEOUT" "SOURCES;LIBS;SPLIT" ${ARGN})
  # The private MariaDB server is started by a shell script: not from a Windows test.
  if(WIN32 AND T_MARIADB)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  olnk5_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test olnk5_testsupport ${T_LIBS})
  set(entries ${T_NAME})
  if(T_SPLIT AND NOT WIN32)
    set(taken)
    foreach(entry ${T_SPLIT})
      string(REGEX MATCH "^([A-Za-z0-9_]+)=(.+)$" matched "${entry}")
      if(NOT matched)
        message(FATAL_ERROR "olnk5_add_test(${T_NAME}): SPLIT entry '${entry}' is not suffix=function,function")
      endif()
      set(suffix ${CMAKE_MATCH_1})
      string(REPLACE "," ";" functions "${CMAKE_MATCH_2}")
      add_test(NAME ${T_NAME}_${suffix} COMMAND ${T_NAME} ${functions})
      list(APPEND entries ${T_NAME}_${suffix})
      list(APPEND taken ${functions})
    endforeach()
    add_test(NAME ${T_NAME} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/run-test-functions.sh
                                    $<TARGET_FILE:${T_NAME}> ${taken})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "OLNK5_TEST_MARIADB_DIR=${OLNK5_TEST_MARIADB_DIR}"
          "OLNK5_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "OLNK5_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(WIN32)
    # Wine hands no QT_* variable to the program; it takes them with a WINE prefix.
    list(APPEND env "WINEQT_QPA_PLATFORM=offscreen" "WINEQT_FORCE_STDERR_LOGGING=1")
  endif()
  set_tests_properties(${entries} PROPERTIES ENVIRONMENT "${env}")
  if(T_TIMEOUT)
    set_tests_properties(${entries} PROPERTIES TIMEOUT ${T_TIMEOUT})
  else()
    set_tests_properties(${entries} PROPERTIES TIMEOUT 300)
  endif()
  if(T_MARIADB)
    set_tests_properties(${entries} PROPERTIES FIXTURES_REQUIRED mariadb)
  endif()
endfunction()

# olnk5_add_wm_test(name): the test program of olnk5_add_test NAME once more,
# as name_wm, on a virtual X server with a real window manager
# (tests/support/run-under-wm.sh), with the same environment, fixtures and
# time-out. Checks that need the window manager skip in the offscreen run.
function(olnk5_add_wm_test name)
  add_test(NAME ${name}_wm COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/run-under-wm.sh $<TARGET_FILE:${name}>)
  get_test_property(${name} ENVIRONMENT env)
  list(FILTER env EXCLUDE REGEX "^QT_QPA_PLATFORM=")
  set_tests_properties(${name}_wm PROPERTIES ENVIRONMENT "${env}")
  get_test_property(${name} TIMEOUT timeout)
  if(timeout)
    set_tests_properties(${name}_wm PROPERTIES TIMEOUT ${timeout})
  endif()
  get_test_property(${name} FIXTURES_REQUIRED fixtures)
  if(fixtures)
    set_tests_properties(${name}_wm PROPERTIES FIXTURES_REQUIRED "${fixtures}")
  endif()
endfunction()
