# Runs one scenario with vorn-cae and compares what it prints with the checked-in expectation,
# byte for byte, after giving the callback registry's key (the platform's name of the interface
# type) one spelling on both sides.
#   -DPROGRAM=<vorn-cae> -DSCENARIO=<file> -DEXPECTED=<file> -DACTUAL=<file to write on a mismatch>
#   -DMODE=document  the run succeeds (status 0, nothing on stderr) and prints EXPECTED (--trace)
#   -DMODE=refused   the run is refused (status 2, nothing on stdout) with the one line EXPECTED on
#                    stderr; the program runs in the scenario's folder and is given its file name
#   -DEMULATOR=<a|b|c>  the command that runs the program (cross builds), '|' between its words
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" emulator "${EMULATOR}")
get_filename_component(folder ${SCENARIO} DIRECTORY)
get_filename_component(name ${SCENARIO} NAME)

if(MODE STREQUAL "document")
  execute_process(COMMAND ${emulator} ${PROGRAM} run ${SCENARIO} --trace
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(expected_status 0)
  set(actual "${out}")
  set(silent "${err}")
  set(silent_name stderr)
elseif(MODE STREQUAL "refused")
  execute_process(COMMAND ${emulator} ${PROGRAM} run ${name} WORKING_DIRECTORY ${folder}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(expected_status 2)
  set(actual "${err}")
  set(silent "${out}")
  set(silent_name stdout)
else()
  message(FATAL_ERROR "MODE must be document or refused, not '${MODE}'")
endif()

if(NOT status STREQUAL expected_status)
  message(FATAL_ERROR "${name}: exit status ${status}, expected ${expected_status}\n${err}")
endif()
if(NOT silent STREQUAL "")
  message(FATAL_ERROR "${name}: expected nothing on ${silent_name}, got:\n${silent}")
endif()

file(READ ${EXPECTED} expected)
set(printed "${actual}")
set(key_pattern "\"key\": \"[^\"]*\"")
string(REGEX REPLACE "${key_pattern}" "\"key\": \"<key>\"" expected "${expected}")
string(REGEX REPLACE "${key_pattern}" "\"key\": \"<key>\"" actual "${actual}")
if(actual STREQUAL expected)
  return()
endif()

file(WRITE ${ACTUAL} "${printed}")
find_program(DIFF diff)
if(DIFF)
  execute_process(COMMAND ${DIFF} -u ${EXPECTED} ${ACTUAL})
endif()
message(FATAL_ERROR "${name}: the output differs from ${EXPECTED}; it is in ${ACTUAL} "
  "(after an intended change: scripts/regenerate-expected.sh)")
