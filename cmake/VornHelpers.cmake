# Small helpers shared by every folder of the project.

# Warnings of every target of ours; errors where VORN_CAE_WARNINGS_AS_ERRORS is on (CI).
function(vorn_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${VORN_CAE_WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                           $<$<BOOL:${VORN_CAE_WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
endfunction()

# vorn_add_library(NAME <name> TYPE <SHARED|STATIC|OBJECT> SOURCES ... [DEFINES ...] [LINK ...])
# A library of ours with the project's warnings, include/ on its path and a vorn:: alias.
function(vorn_add_library)
  cmake_parse_arguments(ARG "" "NAME;TYPE" "SOURCES;DEFINES;LINK" ${ARGN})
  add_library(${ARG_NAME} ${ARG_TYPE} ${ARG_SOURCES})
  add_library(vorn::${ARG_NAME} ALIAS ${ARG_NAME})
  target_include_directories(${ARG_NAME} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                               $<INSTALL_INTERFACE:include>)
  target_compile_definitions(${ARG_NAME} PRIVATE ${ARG_DEFINES})
  target_link_libraries(${ARG_NAME} ${ARG_LINK})
  vorn_set_warnings(${ARG_NAME})
endfunction()
