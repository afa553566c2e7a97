# Fails when one source file is compiled more than once in the build tree
# BUILD (a Ninja tree): code that several programs share belongs in one
# library (see ZtTesting.cmake), not in each program's source list. The
# example programs are the exception: each is built as a user would build it,
# from the same source in several configurations (C, C++, UNICODE).
#   cmake -DBUILD=<build tree> -DNINJA=<ninja> -P CheckCompiledOnce.cmake
cmake_policy(SET CMP0057 NEW)
execute_process(COMMAND ${NINJA} -C ${BUILD} -t commands
                OUTPUT_VARIABLE commands RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list the build commands of ${BUILD}")
endif()
string(REGEX MATCHALL " -c [^ \n]+" compiled "${commands}")
set(seen "")
set(twice "")
foreach(entry ${compiled})
  string(SUBSTRING "${entry}" 4 -1 source)
  if(source MATCHES "/examples/")
    continue()
  endif()
  if(source IN_LIST seen)
    if(NOT source IN_LIST twice)
      list(APPEND twice ${source})
    endif()
  else()
    list(APPEND seen ${source})
  endif()
endforeach()
list(LENGTH seen count)
if(twice)
  string(REPLACE ";" "\n  " list "${twice}")
  message(FATAL_ERROR "compiled more than once:\n  ${list}")
endif()
message(STATUS "${count} sources, each compiled once")
