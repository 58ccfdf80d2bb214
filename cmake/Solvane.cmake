# Build helpers shared by every folder.

# solvane_tool(<name> LIBS <libs...>): tools/<name>/<name>.cpp becomes the
# program <name>, installed with the others.
function(solvane_tool name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# solvane_gtest(<target> SOURCES <files...> [LIBS <libs...>] [RUNS <programs...>]
#               [INCLUDES <dirs...>] [DEFINES <definitions...>]):
# one GoogleTest suite, and the only way a folder registers its tests.
# RUNS names the programs the suite starts, so they are built before it.
# Nothing is done unless SOLVANE_TESTS is on.
function(solvane_gtest target)
  if(NOT SOLVANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;RUNS;INCLUDES;DEFINES" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} solvane_testkit GTest::gtest_main)
  if(T_INCLUDES)
    target_include_directories(${target} PRIVATE ${T_INCLUDES})
  endif()
  if(T_DEFINES)
    target_compile_definitions(${target} PRIVATE ${T_DEFINES})
  endif()
  if(T_RUNS)
    add_dependencies(${target} ${T_RUNS})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()
