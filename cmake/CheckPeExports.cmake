# Checks that a Windows DLL's export table holds exactly the expected names, no more, no fewer.
# cmake -DLIBRARY=<dll> -DOBJDUMP=<objdump> -DEXPECTED="A;B;..." -P CheckPeExports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
                OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()

# The names follow the "[Ordinal/Name Pointer] Table" heading, one "[   n] name" line each, up to
# the next blank line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" table_start)
set(found "")
if(NOT table_start EQUAL -1)
  string(SUBSTRING "${dump}" ${table_start} -1 table)
  string(FIND "${table}" "\n\n" table_end)
  if(NOT table_end EQUAL -1)
    string(SUBSTRING "${table}" 0 ${table_end} table)
  endif()
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
    string(STRIP "${name}" name)
    list(APPEND found "${name}")
  endforeach()
endif()

list(SORT found)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY}: ${found}; expected exactly: ${expected}")
endif()
message(STATUS "exports: ${found}")
