# Includes of the client driver run downward. The GL context record and the
# records it holds (context/, context/records/) sit at the bottom: none of
# their headers and sources includes a header of the state, object,
# immediate-mode, pixel, shader, display-list or hardware layers above them
# (a context source declares what it calls up there in context/gc_layer_calls.h);
# and the GL state, object and immediate-mode layers never include the WGL
# layer (icd/) on top. This check fails, naming file and line, when an include breaks
# either rule.
#   cmake -DROOT=<source root> -P CheckIncludeDirection.cmake
if(NOT ROOT)
  message(FATAL_ERROR "ROOT (the source root) is not set")
endif()
set(icd ${ROOT}/bridges/opengl)
set(upper "glcore|globjects|hw|immediate|pixel|shaderfe|dlist|ffshader|compiler|swrast|mtqueue|cil|chip|icd")
file(GLOB_RECURSE bottom ${icd}/context/*.h ${icd}/context/*.cpp)
file(GLOB_RECURSE middle ${icd}/glcore/*.h ${icd}/glcore/*.cpp ${icd}/globjects/*.h ${icd}/globjects/*.cpp
     ${icd}/immediate/*.h ${icd}/immediate/*.cpp)
set(found "")
macro(zt_scan files pattern)
  foreach(path ${files})
    file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*\"(${pattern})/")
        file(RELATIVE_PATH rel ${ROOT} ${path})
        string(STRIP "${line}" text)
        list(APPEND found "${rel}: ${text}")
      endif()
    endforeach()
  endforeach()
endmacro()
list(LENGTH bottom bottom_count)
list(LENGTH middle middle_count)
if(bottom_count EQUAL 0 OR middle_count EQUAL 0)
  message(FATAL_ERROR "no client-driver sources found under ${icd}")
endif()
zt_scan("${bottom}" "${upper}")
zt_scan("${middle}" "icd")
if(found)
  string(REPLACE ";" "\n  " list "${found}")
  message(FATAL_ERROR "includes that run upward:\n  ${list}")
endif()
message(STATUS "${bottom_count} context headers and sources and ${middle_count} state, object and immediate-mode files include downward")
