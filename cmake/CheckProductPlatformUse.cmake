# Product code reaches the platform only through the functions the real
# platform offers. The stand-ins' control functions (namespace ztplat, the
# *_control.h headers) are for tests and the simulator: this check fails,
# naming file and line, when a source under bridges/ uses them.
#   cmake -DROOT=<source root> -P CheckProductPlatformUse.cmake
if(NOT ROOT)
  message(FATAL_ERROR "ROOT (the source root) is not set")
endif()
file(GLOB_RECURSE sources ${ROOT}/bridges/*.c ${ROOT}/bridges/*.cc ${ROOT}/bridges/*.cpp ${ROOT}/bridges/*.h
     ${ROOT}/bridges/*.hpp ${ROOT}/bridges/*.inc)
set(found "")
set(checked 0)
foreach(path ${sources})
  math(EXPR checked "${checked} + 1")
  # One list item per line: the text's own semicolons are kept apart first.
  file(READ ${path} content)
  string(REPLACE ";" "<semicolon>" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "ztplat::|namespace[ \t]+ztplat|#[ \t]*include[ \t]*[<\"][^>\"]*_control\\.h[>\"]")
      file(RELATIVE_PATH rel ${ROOT} ${path})
      string(STRIP "${line}" text)
      list(APPEND found "${rel}:${number}: ${text}")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no product sources found under ${ROOT}/bridges")
endif()
if(found)
  list(JOIN found "\n  " report)
  string(REPLACE "<semicolon>" ";" report "${report}")
  message(FATAL_ERROR "product code uses stand-in control functions:\n  ${report}")
endif()
message(STATUS "${checked} product sources use no stand-in control functions")
