# Build helpers shared by every folder.

# solvane_tool(<name> LIBS <libs...>): tools/<name>/<name>.cpp becomes the program <name>.
function(solvane_tool name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

# solvane_gtest(<target> SOURCES <files...> LIBS <libs...>): one GoogleTest suite.
function(solvane_gtest target)
  if(NOT SOLVANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} solvane_testkit GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()
