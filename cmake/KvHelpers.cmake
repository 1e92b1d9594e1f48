# kv_add_library(<target> [LIBS ...] [PRIVATE ...]): a static library of every .cpp under the folder's
# src/; public headers live in include/ (and the repository root is on the include path). LIBS are the
# libraries its public headers need, PRIVATE those only its sources use. A folder without sources yet
# gives an interface library, so its users link already.
function(kv_add_library target)
  cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(srcs)
    file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
    add_library(${target} STATIC ${srcs} ${hdrs})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR})
  if(ARG_LIBS)
    target_link_libraries(${target} ${scope} ${ARG_LIBS})
  endif()
  if(ARG_PRIVATE)
    if(srcs)
      target_link_libraries(${target} PRIVATE ${ARG_PRIVATE})
    else()
      target_link_libraries(${target} INTERFACE ${ARG_PRIVATE})
    endif()
  endif()
endfunction()

# kv_add_test(<target> [LIBS ...]): one GoogleTest program of every .cpp in the folder, registered with
# ctest; OWN_MAIN when the folder brings its own main() (Qt tests set QT_QPA_PLATFORM there). Tests find the command-line tools in KV_TOOLS_DIR and the program folder in KV_PROGRAM_DIR.
function(kv_add_test target)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${srcs})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${target} PRIVATE
    KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KV_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    KV_TOOLS_DIR="${CMAKE_BINARY_DIR}/tools" KV_PROGRAM_DIR="${KV_PROGRAM_DIR}"
    KV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KV_TEST_TIMEOUT})
endfunction()

# kv_add_tool(<target> <source> [LIBS ...]): a developer command-line tool in build/tools.
function(kv_add_tool target source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${target} ${source})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()
