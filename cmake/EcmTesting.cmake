find_package(GTest REQUIRED)
include(GoogleTest)

# Every test runs in UTC under the C locale unless it says otherwise, with a
# private runtime folder and the offscreen platform.
set(ECM_TEST_ENV
  "TZ=UTC" "LANG=C" "LC_ALL=" "LC_NUMERIC=" "LANGUAGE="
  "QT_QPA_PLATFORM=offscreen"
  "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime")
# Qt's libraries are not built for ThreadSanitizer: it cannot see how they
# synchronise, so their own races are ignored (and only theirs).
if(ECM_SANITIZE MATCHES "thread")
  list(APPEND ECM_TEST_ENV
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan-qt.supp")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/xdg-runtime)
file(CHMOD ${CMAKE_BINARY_DIR}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# ecm_add_gtest(NAME <name> SOURCES ... LIBS ...)
# Registers every test case of the program with CTest as <name>.<Suite>.<Case>.
function(ecm_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${T_NAME}
    TEST_PREFIX "${T_NAME}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${ECM_TEST_ENV}" TIMEOUT 120)
endfunction()

# ecm_add_locale_test(NAME <ctest name> TARGET <test program> FILTER <gtest filter> LANG <locale>)
# Runs part of a test program once more under another locale.
function(ecm_add_locale_test)
  cmake_parse_arguments(T "" "NAME;TARGET;FILTER;LANG" "" ${ARGN})
  set(env ${ECM_TEST_ENV})
  list(REMOVE_ITEM env "LANG=C")
  list(APPEND env "LANG=${T_LANG}")
  add_test(NAME ${T_NAME} COMMAND ${T_TARGET} --gtest_filter=${T_FILTER})
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120)
endfunction()
