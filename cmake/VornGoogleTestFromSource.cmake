# GoogleTest and GoogleMock built from source with the project's compiler, for cross builds where
# no prebuilt package for the target exists. Gives the same GTest:: targets as find_package(GTest).
set(VORN_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build")
if(NOT EXISTS ${VORN_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${VORN_GOOGLETEST_SOURCE_DIR} (Debian: googletest)")
endif()

set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Static libraries, so that the test programs carry GoogleTest inside them like the run-time.
set(BUILD_SHARED_LIBS OFF)
add_subdirectory(${VORN_GOOGLETEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

foreach(library gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
