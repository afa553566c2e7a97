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
  set_property(GLOBAL APPEND PROPERTY ZT_TEST_PROGRAM_TARGETS ${name})
endfunction()

# The driver cores test programs link. Every test program linking its own copy
# of the instrumented client and kernel driver cores made the sanitizer tree
# about 29 GB: the programs link one shared copy of each instead
# (lib/libzticd_core_shared.so, lib/libztkmd_core_shared.so). The static cores
# stay what the drivers, ztsim and the tools are made of; their objects are
# compiled once and exported from the shared copies. A program still names
# zticd_core or ztkmd_core in its LIBS (zt_link_shared_cores swaps the names
# once every test directory is added).
set(ZT_SHARED_CORES "")
foreach(core zticd_core ztkmd_core)
  if(NOT TARGET ${core})
    continue()
  endif()
  set_target_properties(${core} PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
  # The library's own source is empty: it holds the core's objects.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${core}_shared.cpp CONTENT "// ${core}_shared holds the objects of ${core} only.\n")
  # Built when a program links it (the ThreadSanitizer tree's programs do not).
  add_library(${core}_shared SHARED EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/${core}_shared.cpp)
  target_link_libraries(${core}_shared PRIVATE -Wl,--whole-archive ${core} -Wl,--no-whole-archive)
  get_target_property(core_uses ${core} INTERFACE_LINK_LIBRARIES)
  if(core_uses)
    target_link_libraries(${core}_shared INTERFACE ${core_uses})
  endif()
  target_include_directories(${core}_shared INTERFACE $<TARGET_PROPERTY:${core},INTERFACE_INCLUDE_DIRECTORIES>)
  list(APPEND ZT_SHARED_CORES ${core})
endforeach()

# zt_link_shared_cores(): every executable and static, object or interface
# library of the test directories that links zticd_core or ztkmd_core links
# <core>_shared instead. A program that wraps a client driver function at link
# time (-Wl,--wrap=SYM) still sees every call the core makes to it: the shared
# core is linked with the same wrap and calls SYM through the exported name
# __wrap_SYM, which is SYM itself unless the program defines it (the program's
# own __wrap_SYM is exported, so its sources are built with default
# visibility). Called by zt_write_test_program_list.
function(zt_collect_test_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zt_collect_test_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(zt_swap_core_names target property)
  get_target_property(items ${target} ${property})
  if(NOT items)
    return()
  endif()
  set(swapped "")
  set(changed FALSE)
  foreach(item IN LISTS items)
    foreach(core ${ZT_SHARED_CORES})
      if(item STREQUAL core OR item STREQUAL "$<LINK_ONLY:${core}>")
        string(REPLACE "${core}" "${core}_shared" item "${item}")
        set(changed TRUE)
      endif()
    endforeach()
    list(APPEND swapped "${item}")
  endforeach()
  if(changed)
    set_property(TARGET ${target} PROPERTY ${property} "${swapped}")
  endif()
endfunction()

function(zt_link_shared_cores)
  if(NOT ZT_SHARED_CORES)
    return()
  endif()
  zt_collect_test_targets(${ZT_ROOT_DIR}/tests targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      zt_swap_core_names(${target} LINK_LIBRARIES)
    endif()
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY)$")
      zt_swap_core_names(${target} INTERFACE_LINK_LIBRARIES)
    endif()
  endforeach()
  # Link-time wraps of client driver functions. A program exports the
  # __wrap_SYM of its own wraps only: doubles it links for other programs'
  # wraps stay unused, as they do in a static link.
  get_property(programs GLOBAL PROPERTY ZT_TEST_PROGRAM_TARGETS)
  set(wrapped "")
  foreach(program ${programs})
    get_target_property(options ${program} LINK_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    set(program_wraps FALSE)
    set(exported "")
    foreach(option IN LISTS options)
      if(option MATCHES "^-Wl,--wrap=(.+)$")
        set(symbol ${CMAKE_MATCH_1})
        if(NOT symbol MATCHES "^_ZN?K?5zticd" OR NOT TARGET zticd_core_shared)
          message(FATAL_ERROR "${program} wraps ${symbol}: only functions of the client driver core "
                              "(namespace zticd) are wrapped in the shared test core")
        endif()
        list(APPEND wrapped ${symbol})
        string(APPEND exported " __wrap_${symbol};")
        set(program_wraps TRUE)
      endif()
    endforeach()
    set(map ${CMAKE_BINARY_DIR}/wrap_maps/${program}.map)
    if(exported)
      file(CONFIGURE OUTPUT ${map} CONTENT "{ global:${exported} local: __wrap_*; };\n")
    else()
      file(CONFIGURE OUTPUT ${map} CONTENT "{ local: __wrap_*; };\n")
    endif()
    target_link_options(${program} PRIVATE "-Wl,--version-script=${map}")
    set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${map})
    if(program_wraps)
      set_target_properties(${program} PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
      get_target_property(parts ${program} LINK_LIBRARIES)
      foreach(part IN LISTS parts)
        if(TARGET ${part})
          get_target_property(part_type ${part} TYPE)
          if(part_type STREQUAL "OBJECT_LIBRARY")
            set_target_properties(${part} PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
          endif()
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES wrapped)
  foreach(symbol ${wrapped})
    target_link_options(zticd_core_shared PRIVATE "-Wl,--wrap=${symbol}" "-Wl,--defsym=__wrap_${symbol}=__real_${symbol}")
  endforeach()
endfunction()

# zt_write_test_program_list(): writes <build>/zt_test_programs.txt, the path
# of every program zt_add_test made, one a line. Call it once every test
# directory is added.
function(zt_write_test_program_list)
  get_property(programs GLOBAL PROPERTY ZT_TEST_PROGRAMS)
  list(JOIN programs "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/zt_test_programs.txt CONTENT "${lines}\n")
  zt_link_shared_cores()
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

# zt_glob_tests([RECURSE] LIBS <targets...> [PREFIX <name>])
# Every *_test.cpp file of the calling directory (with RECURSE, also of its
# sub-folders) becomes one test program,
# named <prefix>_<file stem>, linked against LIBS. Support files that several
# tests share go in *_fixture.cpp files: they are compiled once, into the
# directory's support library <prefix>_support, which every program of the
# directory links and programs elsewhere may link too.
function(zt_glob_tests)
  cmake_parse_arguments(ARG "RECURSE" "PREFIX" "LIBS" ${ARGN})
  set(glob GLOB)
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  if(NOT ARG_PREFIX)
    file(RELATIVE_PATH rel ${ZT_ROOT_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" ARG_PREFIX "${rel}")
  endif()
  file(${glob} tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(${glob} fixtures CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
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
