# The include check of the layers, run on small trees: a low layer's file that includes a
# header of a higher one is refused however the directive is spelt, and the other way round
# is let through.
#   cmake -P include_layers_test.cmake             runs every case
#   cmake -DROOT=dir -P include_layers_test.cmake  checks one tree (a child of the above)
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/bruvano.cmake)

if(DEFINED ROOT)
  bruvano_check_includes_in(${ROOT} table gui app)
  return()
endif()

set(work ${CMAKE_CURRENT_BINARY_DIR}/include_layers_test)
set(upward
  "#include \"app/top.h\""
  "#  include \"app/top.h\""
  "  # include \"app/top.h\""
  "#\tinclude\t\"app/top.h\""
  "#include <app/top.h>"
  "#include \"../app/top.h\""
  "#include \"table/../app/top.h\""
  "#include \"../table/../app/top.h\""
  "#include \"app/win/top.h\"")
set(n 0)
foreach(line IN LISTS upward "#include \"table/low.h\"")
  math(EXPR n "${n} + 1")
  set(root ${work}/${n})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/table/low.h "#pragma once\n")
  file(WRITE ${root}/app/top.h "#pragma once\n")
  file(WRITE ${root}/app/win/top.h "#pragma once\n")
  file(WRITE ${root}/gui/mid.cpp "${line}\nint x;\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  list(FIND upward "${line}" i)
  if(i GREATER_EQUAL 0 AND (rc EQUAL 0 OR NOT err MATCHES "gui may not use app"))
    message(SEND_ERROR "let through: ${line}")
  elseif(i LESS 0 AND NOT rc EQUAL 0)
    message(SEND_ERROR "refused: ${line}\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${work})
