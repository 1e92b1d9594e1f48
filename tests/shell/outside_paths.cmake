# The link path conversion of the real program: previewed, declined, done, with its backup
# generation and the web links kept; the tables read by python3-dbfread.
add_test(NAME shell.outside.paths
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_paths.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>)
set_tests_properties(shell.outside.paths PROPERTIES TIMEOUT 300)
list(APPEND kv_outside_checks shell.outside.paths)
