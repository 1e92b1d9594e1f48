# The country codes window of the real program: a country added, refused as a duplicate and as in
# use, and deactivated in the grid; every change read back by python3-dbfread.
add_test(NAME shell.outside.codes
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_codes.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>)
set_tests_properties(shell.outside.codes PROPERTIES TIMEOUT 300)
list(APPEND kv_outside_checks shell.outside.codes)
