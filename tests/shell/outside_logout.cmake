# A desktop logout with an unsaved change in the image link editor, driven by a session manager of
# the check's own (libSM's server side): No cancels the shutdown and the run stays marked as not
# properly ended; Yes ends the program with its close-time work done.
if(NOT TARGET X11::SM OR NOT TARGET X11::ICE)
  message(FATAL_ERROR "the logout check needs libsm-dev and libice-dev (scripts/setup.sh installs them)")
endif()
add_executable(smlogout smlogout/smlogout.cpp)
set_target_properties(smlogout PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(smlogout PRIVATE X11::SM X11::ICE)
add_test(NAME shell.outside.logout
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_logout.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>
                 $<TARGET_FILE:smlogout>)
set_tests_properties(shell.outside.logout PROPERTIES TIMEOUT 240)
list(APPEND kv_outside_checks shell.outside.logout)
