# The export window of the real program: the tool bar's Export, then the six kinds through the
# window's own dialogs, each file read by its independent peers and the positions against cs2cs.
add_test(NAME shell.outside.export
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_export.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>)
set_tests_properties(shell.outside.export PROPERTIES TIMEOUT 300)
list(APPEND kv_outside_checks shell.outside.export)
# The same under a window manager (openbox).
add_test(NAME shell.outside.export_openbox
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/korvella_export.sh $<TARGET_FILE:Korvella> $<TARGET_FILE:xclose>)
set_tests_properties(shell.outside.export_openbox PROPERTIES TIMEOUT 300 ENVIRONMENT KV_OUTSIDE_WM=openbox)
list(APPEND kv_outside_checks shell.outside.export_openbox)
