# qp_module(NAME DIR <folder> [PUBLIC ...] [PRIVATE ...] [LIBS ...])
#   Builds every .cpp directly under <folder> into the static library qp_<NAME>
#   and records it as part of libQuillpressUtils.so.
#   PUBLIC   modules and libraries the module's headers include: whoever uses
#            the module gets their headers too.
#   PRIVATE  what only the module's sources use. A static library still
#            passes these on to the final link, but not their headers or
#            compile options. LIBS means the same as PRIVATE.
# qp_tests(NAME DIR <folder> [LIBS ...])
#   Builds every .cpp under tests/<folder> into the test program test_<NAME>
#   and registers its tests with CTest.
set_property(GLOBAL PROPERTY QP_MODULES "")

function(qp_module name)
  cmake_parse_arguments(M "" "DIR" "PUBLIC;PRIVATE;LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${M_DIR}/*.cpp")
  if(NOT srcs)
    set(srcs "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(qp_${name} STATIC ${srcs})
  target_include_directories(qp_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  if(M_PUBLIC)
    target_link_libraries(qp_${name} PUBLIC ${M_PUBLIC})
  endif()
  if(M_PRIVATE OR M_LIBS)
    target_link_libraries(qp_${name} PRIVATE ${M_PRIVATE} ${M_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY QP_MODULES qp_${name})
endfunction()

function(qp_tests name)
  cmake_parse_arguments(T "" "DIR" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${T_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs} "${PROJECT_SOURCE_DIR}/tests/support/test_env.cpp")
  target_compile_definitions(test_${name} PRIVATE
    QP_DEFAULT_BUILD_DIR="${PROJECT_BINARY_DIR}" QP_DEFAULT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(test_${name} PRIVATE ${T_LIBS} qp_testsupport GTest::gtest_main GTest::gmock)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60)
endfunction()
