# zt_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One test program per behaviour group; every case runs as its own CTest test
# and process. Programs must also pass with all their cases in one process
# (tools/zt_whole.sh runs them so), so a case never relies on a fresh process.
# CTest names a case <program>.<suite>.<case>, so that `ctest -R <program>`
# (e.g. `ctest -R bridges_kmd_adapter`) runs the cases of a program or a
# directory.
# The main function (tests/support) gives each of those processes a
# file-system root of its own unless the environment names one in ZT_ROOT.
function(zt_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zt_test_main GTest::gtest pthread)
  target_include_directories(${name} PRIVATE ${ZT_ROOT_DIR}/tests)
  # GoogleTest's EXPECT_* macros expand to if/else; an unbraced one after an
  # if reads fine and is not the fault this warning looks for.
  target_compile_options(${name} PRIVATE -Wno-dangling-else)
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ZT_LIB_DIR=${CMAKE_BINARY_DIR}/lib")
  # tools/zt_whole.sh also runs every program with all its cases in one
  # process: it reads the list zt_write_test_program_list writes.
  set_property(GLOBAL APPEND PROPERTY ZT_TEST_PROGRAMS "$<TARGET_FILE:${name}>")
endfunction()

# zt_write_test_program_list(): writes <build>/zt_test_programs.txt, the path
# of every program zt_add_test made, one a line. Call it once every test
# directory is added.
function(zt_write_test_program_list)
  get_property(programs GLOBAL PROPERTY ZT_TEST_PROGRAMS)
  list(JOIN programs "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/zt_test_programs.txt CONTENT "${lines}\n")
endfunction()

# zt_add_test_support(<name> SOURCES <files...> LIBS <targets...> [INCLUDES <dirs...>])
# A static library of test code that several test programs share (fixtures,
# probes), compiled once. Programs link it by name (also from directories
# added before this one); it brings its LIBS and include directories along,
# by default the directory of its first source.
function(zt_add_test_support name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT ARG_INCLUDES)
    list(GET ARG_SOURCES 0 first)
    get_filename_component(ARG_INCLUDES ${first} DIRECTORY)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} GTest::gtest pthread)
  target_include_directories(${name} PUBLIC ${ARG_INCLUDES} ${ZT_ROOT_DIR}/tests)
  target_compile_options(${name} PRIVATE -Wno-dangling-else)
endfunction()

# zt_glob_tests(LIBS <targets...> [PREFIX <name>])
# Every *_test.cpp file of the calling directory becomes one test program,
# named <prefix>_<file stem>, linked against LIBS. Support files that several
# tests share go in *_fixture.cpp files: they are compiled once, into the
# directory's support library <prefix>_support, which every program of the
# directory links and programs elsewhere may link too.
function(zt_glob_tests)
  cmake_parse_arguments(ARG "" "PREFIX" "LIBS" ${ARGN})
  if(NOT ARG_PREFIX)
    file(RELATIVE_PATH rel ${ZT_ROOT_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" ARG_PREFIX "${rel}")
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB fixtures CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  set(support "")
  if(fixtures)
    set(support ${ARG_PREFIX}_support)
    zt_add_test_support(${support} SOURCES ${fixtures} LIBS ${ARG_LIBS} INCLUDES ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    zt_add_test(${ARG_PREFIX}_${stem} SOURCES ${t} LIBS ${support} ${ARG_LIBS})
  endforeach()
endfunction()
