# zt_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One test program per behaviour group; every case runs as its own CTest test,
# so process-wide state (loaded drivers, registries) never leaks between cases.
# Test programs run on an empty machine (no installed registry or files, so
# no display driver starts at first use) unless they set up their own.
set(ZT_TEST_ROOT ${CMAKE_BINARY_DIR}/test_root)
file(MAKE_DIRECTORY ${ZT_TEST_ROOT})
function(zt_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main pthread)
  target_include_directories(${name} PRIVATE ${ZT_ROOT_DIR}/tests)
  # GoogleTest's EXPECT_* macros expand to if/else; an unbraced one after an
  # if reads fine and is not the fault this warning looks for.
  target_compile_options(${name} PRIVATE -Wno-dangling-else)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ZT_LIB_DIR=${CMAKE_BINARY_DIR}/lib"
               ENVIRONMENT_MODIFICATION "ZT_ROOT=set:${ZT_TEST_ROOT}")
endfunction()

# zt_glob_tests(LIBS <targets...> [PREFIX <name>])
# Every *_test.cpp file of the calling directory becomes one test program,
# named <prefix>_<file stem>, linked against LIBS. Support files that several
# tests share go in *_fixture.cpp files, compiled into each program.
function(zt_glob_tests)
  cmake_parse_arguments(ARG "" "PREFIX" "LIBS" ${ARGN})
  if(NOT ARG_PREFIX)
    file(RELATIVE_PATH rel ${ZT_ROOT_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" ARG_PREFIX "${rel}")
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB fixtures CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    zt_add_test(${ARG_PREFIX}_${stem} SOURCES ${t} ${fixtures} LIBS ${ARG_LIBS})
  endforeach()
endfunction()
