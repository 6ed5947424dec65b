# Checks that a shared library exports exactly the expected QX_ functions.
# cmake -DLIBRARY=<file> -DNM=<nm> -DEXPECTED="A;B;..." -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[ \t]QX_[A-Za-z0-9_]+" found "${symbols}")
list(TRANSFORM found STRIP)
list(SORT found)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "QX_ exports of ${LIBRARY}: ${found}; expected: ${expected}")
endif()
message(STATUS "exports: ${found}")
