# Makes the Wine prefix of a cross build's test runs before ctest starts any test. Wine creates a
# prefix at the first program run in it, and test programs that start together in a fresh prefix
# race to create it, so that some of them fail at random. ctest reads the files listed in
# TEST_INCLUDE_FILES before it runs anything, so the prefix is made once there; on a prefix that
# exists the call costs under a second.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine")
  return()
endif()

set(command "")
foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
  string(APPEND command " [==[${word}]==]")
endforeach()
set(script ${CMAKE_CURRENT_BINARY_DIR}/make_wine_prefix.cmake)
file(WRITE ${script} "# Written by VornWinePrefix.cmake: makes the Wine prefix before the tests run.
execute_process(COMMAND${command} wineboot --init
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(WARNING \"wineboot --init failed (\${status}): \${output}\")
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
