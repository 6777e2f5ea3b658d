# qv_library(<folder> SOURCES ... [DEPS ...] [CORE])
#   Defines the static library qv_<folder> with include root src/. With CORE it
#   becomes part of quirevane_core.
function(qv_library folder)
  cmake_parse_arguments(QV "CORE" "" "SOURCES;DEPS" ${ARGN})
  add_library(qv_${folder} STATIC ${QV_SOURCES})
  target_include_directories(qv_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(qv_${folder} PUBLIC ${QV_DEPS})
  if(QV_CORE)
    set(QV_CORE_PARTS ${QV_CORE_PARTS} qv_${folder} CACHE INTERNAL "")
  endif()
endfunction()

# qv_test(<folder> SOURCES ... [DEPS ...])
#   Defines the GoogleTest program qv_test_<folder> and registers its cases
#   with ctest. Tests run from the build directory; QV_SOURCE_DIR and
#   QV_BINARY_DIR (test_paths.h) name the two trees for fixtures.
function(qv_test folder)
  cmake_parse_arguments(QV "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(qv_test_${folder} ${QV_SOURCES})
  target_link_libraries(qv_test_${folder} PRIVATE ${QV_DEPS} GTest::gtest GTest::gtest_main)
  # Test programs need neither full optimisation nor full debug info in the
  # default build: -O1 with line tables compiles them in about 60 % of the
  # time and still gives backtraces with lines.
  target_compile_options(qv_test_${folder} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
  # The two tree paths live in one object (qv_test_paths), not in every
  # test object's command line, so compiler caches share test objects
  # between checkouts.
  if(NOT TARGET qv_test_paths)
    add_library(qv_test_paths STATIC ${CMAKE_SOURCE_DIR}/tests/cpp/test_paths.cpp)
    target_include_directories(qv_test_paths PUBLIC ${CMAKE_SOURCE_DIR}/tests/cpp)
    target_compile_definitions(qv_test_paths PRIVATE
      QV_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QV_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  endif()
  target_link_libraries(qv_test_${folder} PRIVATE qv_test_paths)
  gtest_discover_tests(qv_test_${folder} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
