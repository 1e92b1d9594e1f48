# The backup and restore window of the real program: a backup equal to the live files, the chosen
# generation back exactly (also the oldest of fourteen), a damaged generation and an open cave table
# window changing nothing, an older structure upgraded silently; read by python3-dbfread and cmp.
add_test(NAME shell.outside.restore
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_restore.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>
                 $<TARGET_FILE:xbtool>)
set_tests_properties(shell.outside.restore PROPERTIES TIMEOUT 300)
list(APPEND kv_outside_checks shell.outside.restore)
