# The link maintenance and the input history of the real program: selected links copied and moved,
# a collision and an escaping name refused, a history string corrected and another deleted; the
# tables read back by python3-dbfread.
add_test(NAME shell.outside.worklinks
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_worklinks.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>)
set_tests_properties(shell.outside.worklinks PROPERTIES TIMEOUT 300)
list(APPEND kv_outside_checks shell.outside.worklinks)
